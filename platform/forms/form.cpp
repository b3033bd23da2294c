#include "form.h"

#include "app.h"
#include "controls.h"
#include "engine.h"
#include "focusring.h"
#include "formpalette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// A window may be built this many times over to fit its screen.
constexpr int MaximumBuilds = 5;
// Below this no window is built smaller, whatever its screen.
constexpr double SmallestDesignScale = 0.25;

// The screen a window is shown on.
QScreen* shownOn() {
    return QGuiApplication::primaryScreen();
}

// The size a built window asks for: the size it was given, or else its layout's.
QSize builtSize(const QWidget& window) {
    if (!window.testAttribute(Qt::WA_Resized)) {
        const QSize hint = window.sizeHint();
        if (hint.isValid())
            return hint;
    }
    return window.size();
}

struct Build {
    double scale;
    QSize size;
};

// The design scale at which a window would fit room, from the last build and, where there is one, the
// build before it. A window's size grows with the scale, beside a part that does not (a menu bar in
// the desktop's font, a layout's margins): two builds tell the two apart, one is taken to grow whole.
// A pixel is kept in hand for rounding.
double scaleToFit(const QSize& room, const Build& last, const std::optional<Build>& before) {
    const auto along = [&](int roomLength, int length, int lengthBefore) {
        if (length <= roomLength)
            return last.scale;
        double growth = length / last.scale, fixed = 0;
        if (before && before->scale != last.scale) {
            growth = (lengthBefore - length) / (before->scale - last.scale);
            fixed = length - growth * last.scale;
        }
        return growth > 0 ? (roomLength - 1 - fixed) / growth : last.scale;
    };
    return std::min(along(room.width(), last.size.width(), before ? before->size.width() : 0),
                    along(room.height(), last.size.height(), before ? before->size.height() : 0));
}

} // namespace

double desktopTextScale() {
    const QFont font = QApplication::font();
    double points = font.pointSizeF();
    if (points <= 0 && font.pixelSize() > 0) {
        const QScreen* screen = shownOn();
        points = font.pixelSize() * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0);
    }
    return std::max(1.0, points / OrdinaryTextPoints);
}

QMargins frameAllowance() {
    const int line = QFontMetrics(QApplication::font()).height();
    return {4, std::max(32, 2 * line), 4, 4};
}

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
    m_designScale = desktopTextScale();
    m_window = buildAt(m_designScale);
    fitScreen();
    m_window->setObjectName(objectName());
    m_window->setWindowIcon(App::icon());
    keepFormPalette(m_window);
    showFocusRing(m_window);
    m_window->installEventFilter(this);
    m_shownSinceLoad = false;
    m_engine.formLoaded();
    Form_Load();
}

QWidget* Form::buildAt(double scale) {
    const DesignScaleScope inForce(scale);
    return createWindow();
}

void Form::fitScreen() {
    const QScreen* screen = shownOn();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size().shrunkBy(frameAllowance());
    Build last{m_designScale, builtSize(*m_window)};
    std::optional<Build> before;
    for (int builds = 1; builds < MaximumBuilds; ++builds) {
        if (last.size.width() <= room.width() && last.size.height() <= room.height())
            return;
        const double scale = std::max(SmallestDesignScale, scaleToFit(room, last, before));
        if (scale >= last.scale)
            return;
        // Nothing has seen the window yet: no event, no handler, no Form_Load.
        delete m_window.data();
        m_window = buildAt(scale);
        m_designScale = scale;
        before = last;
        last = {scale, builtSize(*m_window)};
    }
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
    const QScreen* screen = shownOn();
    if (!screen)
        return;
    // The window is centred; then, wherever its frame would leave the screen's available area, moved
    // back into it, so that its title bar is always in reach. A window's position is its frame's.
    const QRect area = screen->availableGeometry();
    QRect window(QPoint(), builtSize(*m_window));
    window.moveCenter(area.center());
    const QSize frame = window.size().grownBy(frameAllowance());
    QPoint at = window.topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    m_window->move(at);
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
