#pragma once

#include "engine.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace platform {

// A form: a window class whose window is built from design data when the form is loaded and
// destroyed when it is unloaded. The form object itself lives on, so members keep their values
// from one load to the next, as a window class's instance does.
//
// Each window is built at a design scale decided when it is loaded: the desktop's text size over
// OrdinaryTextPoints, never below 1, so that a larger desktop font makes every position, size and font
// of the design larger in proportion; then smaller, built again, for as long as the window with room
// for its frame would not fit the available area of the screen it is shown on.
class Form : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form)
public:
    Form(Engine& engine, const QString& name);
    ~Form() override;

    // Modeless: loads the form (running Form_Load) if it is not loaded, then shows it, centred on the
    // screen the first time. Returns at once. Given a loaded owner, the window is transient for the
    // owner's: the window manager keeps it above that window and groups it with it. Unlike a child
    // window it is not destroyed with its owner.
    void Show(const Form* owner = nullptr);
    // Runs Form_Unload with its cancel flag; unless cancelled, closes and destroys the window.
    void Unload();
    // Creates the window and runs Form_Load without showing it.
    void load();

    // The design scale the loaded window was built at.
    double designScale() const { return m_designScale; }

    bool isLoaded() const { return !m_window.isNull(); }
    QWidget* window() const { return m_window.data(); }

    QString Caption() const;
    void setCaption(const QString& caption);
    bool Enabled() const;
    void setEnabled(bool enabled);
    quintptr hWnd() const;

    // A control of the loaded window, found by its name.
    template <typename T> T* control(const QString& name) const {
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }

    Engine& engine() const { return m_engine; }

signals:
    // The form has been unloaded: its window is closed and goes once no handler runs any more.
    void unloaded();

protected:
    // Builds the window with its controls from the form's design data.
    virtual QWidget* createWindow() = 0;
    virtual void Form_Load() {}
    virtual void Form_Unload(int& cancel) { (void)cancel; }

    // A handler of this form as an entry from the event loop, for connecting to a signal. Once the form
    // is unloaded, a signal still on its way to it is dropped, as a closed window's input would be.
    template <typename Handler> auto guarded(Handler handler) {
        return m_engine.guarded([this, handler] {
            if (isLoaded())
                handler();
        });
    }

    // Enter presses the default button, Escape the cancel button; without a cancel button Escape does
    // nothing, on a dialog window too.
    void setDefaultButton(QPushButton* button);
    void setCancelButton(QPushButton* button);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAt(double scale);
    void fitScreen();
    void centreOnScreen();
    void setTransientFor(const Form& owner);
    void destroyWindow();

    Engine& m_engine;
    QPointer<QWidget> m_window;
    QPointer<QPushButton> m_defaultButton;
    QPointer<QPushButton> m_cancelButton;
    bool m_shownSinceLoad = false;
    bool m_unloading = false;
    double m_designScale = 1.0;
};

// The size of ordinary desktop text, in points: what Qt's own desktop and the Windows message font give
// it. The design's 8.25 pt text was made to sit beside it.
constexpr double OrdinaryTextPoints = 9.0;

// How many times larger than ordinary the desktop's text is (QApplication::font()), never less than 1.
double desktopTextScale();

// Room kept round a window for the frame the window manager gives it, which is not known until the
// window is shown: thin borders, and a title bar about twice as tall as a line of the desktop's text.
QMargins frameAllowance();

} // namespace platform
