#include "form.h"

#include "app.h"
#include "engine.h"
#include "focusring.h"
#include "formpalette.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace platform {

Form::Form(Engine& engine, const QString& name) : m_engine(engine) {
    setObjectName(name);
}

Form::~Form() {
    if (isLoaded()) {
        m_engine.formDestroyed();
        // The window outlives a derived form's part of this object: nothing it sends on its way out (a
        // field that loses the focus ends its edit) may reach the form's handlers.
        m_window->removeEventFilter(this);
        QObject::disconnect(m_window, nullptr, this, nullptr);
        for (QObject* part : m_window->findChildren<QObject*>())
            QObject::disconnect(part, nullptr, this, nullptr);
    }
    delete m_window.data();
}

void Form::load() {
    if (isLoaded())
        return;
    m_window = createWindow();
    m_window->setObjectName(objectName());
    m_window->setWindowIcon(App::icon());
    keepFormPalette(m_window);
    showFocusRing(m_window);
    m_window->installEventFilter(this);
    m_shownSinceLoad = false;
    m_engine.formLoaded();
    Form_Load();
}

void Form::Show(const Form* owner) {
    load();
    if (!isLoaded())
        return;
    if (owner && owner->isLoaded())
        setTransientFor(*owner);
    if (!m_shownSinceLoad) {
        centreOnScreen();
        m_shownSinceLoad = true;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Form::Unload() {
    if (!isLoaded() || m_unloading)
        return;
    int cancel = 0;
    m_unloading = true;
    try {
        Form_Unload(cancel);
    } catch (...) {
        m_unloading = false;
        throw;
    }
    m_unloading = false;
    if (cancel != 0)
        return;
    destroyWindow();
    emit unloaded();
    m_engine.formUnloaded();
}

void Form::destroyWindow() {
    QWidget* window = m_window.data();
    m_window.clear();
    window->removeEventFilter(this);
    window->hide();
    m_engine.disposeWindow(window);
}

void Form::setDefaultButton(QPushButton* button) {
    m_defaultButton = button;
    button->setDefault(true);
}

void Form::setCancelButton(QPushButton* button) {
    m_cancelButton = button;
}

void Form::setTransientFor(const Form& owner) {
    // Both native windows are made now if they are not yet, so that the hint is there before the
    // window is first mapped, when window managers read it.
    m_window->winId();
    owner.m_window->winId();
    m_window->windowHandle()->setTransientParent(owner.m_window->windowHandle());
}

QString Form::Caption() const {
    return m_window ? m_window->windowTitle() : QString();
}

void Form::setCaption(const QString& caption) {
    if (m_window)
        m_window->setWindowTitle(caption);
}

bool Form::Enabled() const {
    return m_window && m_window->isEnabled();
}

void Form::setEnabled(bool enabled) {
    if (m_window)
        m_window->setEnabled(enabled);
}

quintptr Form::hWnd() const {
    return m_window ? static_cast<quintptr>(m_window->winId()) : 0;
}

void Form::centreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        // The window's own close command: a disabled window ignores it; otherwise it unloads.
        event->ignore();
        if (m_window->isEnabled())
            m_engine.guard([this] { Unload(); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_defaultButton) {
            auto* focused = qobject_cast<QPushButton*>(m_window->focusWidget());
            (focused ? focused : m_defaultButton.data())->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (m_cancelButton)
                m_cancelButton->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
