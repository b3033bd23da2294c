/*
 * Builds a dialog with one row per source (cameras 1 to 4, then the banner, then the forecast
 * page) and keeps each row's password apart from its address. Form_Load disables the main window,
 * reads the settings file and fills the rows. enteredList rebuilds a list from the fields on top
 * of the Quendral defaults. OK checks every address with addressFault, writes the file and hands
 * the main window the list read back from it. Test fetches one row's address through that row's
 * own Inet, and testEnded reports the outcome in lblTestResult and picTest.
 */
#include "frmcameras.h"

#include "platform/forms/controls.h"
#include "platform/forms/engine.h"
#include "platform/forms/messagebox.h"
#include "platform/net/inet.h"
#include "platform/picture/picture.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace platform;

namespace camera {

namespace {

const QColor kFaultColour(160, 0, 0);
// The test picture's box and the fields' widths, in device-independent pixels at design scale 1.
const QSize kTestPicture(192, 144);
constexpr int kPlaceWidth = 200, kAddressWidth = 360, kPasswordWidth = 120;

// The label of a row, its access key on the number or first letter.
QString rowCaption(int number) {
    static const char* const captions[] = {"Camera &1", "Camera &2",       "Camera &3",
                                           "Camera &4", "&Weather banner", "&Forecast page"};
    // Indexed from number 1, so row 5 takes "&Weather banner" and row 6 "&Forecast page".
    return QString::fromLatin1(captions[number - 1]);
}

// Who a row's fields belong to, as a screen reader names them: "Camera ONE", "Weather banner".
QString rowName(int number) {
    const QString name = sourceName(number);
    // Drops a leading "the " and capitalises the next letter: a name such as "the weather banner"
    // becomes "Weather banner". Any other name is used as it stands.
    return name.startsWith(QLatin1String("the ")) ? name.mid(4, 1).toUpper() + name.mid(5) : name;
}

QUrl parsed(const QString& address) {
    // Shared by movePassword and enteredAddress, so both read an address with surrounding blanks
    // trimmed and parse it the same tolerant way.
    return QUrl(address.trimmed(), QUrl::TolerantMode);
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    return edit;
}

} // namespace

frmCameras::frmCameras(Engine& engine, CameraListLink& mainWindow, QString settingsFile)
    : Form(engine, QStringLiteral("frmCameras")), m_main(mainWindow),
      m_settingsFile(std::move(settingsFile)) {}

frmCameras::~frmCameras() = default;

QWidget* frmCameras::createWindow() {
    // With CustomizeWindowHint only the listed hints apply, so the dialog has a title, a system
    // menu and a close button, but no minimise or maximise buttons.
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(QStringLiteral("Cameras"));
    window->setFont(makeFont({}));

    auto* intro = new QLabel(
        QStringLiteral("Pictures are fetched from these addresses, over http or https. An empty field "
                       "takes the Quendral camera's value."),
        window);
    intro->setWordWrap(true);
    // Stays hidden unless Form_Load finds a problem with reading the settings file.
    lblFileProblem = new QLabel(window);
    lblFileProblem->setObjectName(QStringLiteral("lblFileProblem"));
    lblFileProblem->setWordWrap(true);
    lblFileProblem->hide();

    // Row 0 holds the headings. Source n uses grid row 2n-1 for its fields and row 2n for its
    // fault label, so camera 3 sits on row 5 with its fault on row 6.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Place"), window), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Address"), window), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Password"), window), 0, 3);
    // Collects the widgets in the order they are created; after the loop they are chained into the
    // tab order.
    QList<QWidget*> order;
    for (int number = 1; number <= ForecastNumber; ++number) {
        Row& fields = row(number);
        const QString name = rowName(number);
        const int line = 2 * number - 1;
        auto* caption = new QLabel(rowCaption(number), window);
        grid->addWidget(caption, line, 0);
        // Only the rows below SourceCount, the cameras, get a place field; the banner and the
        // forecast page have none.
        if (number < SourceCount) {
            fields.place =
                lineEdit(window, QStringLiteral("txtPlace%1").arg(number), name + QStringLiteral(" place"));
            fields.place->setMinimumWidth(designPixels(kPlaceWidth));
            grid->addWidget(fields.place, line, 1);
            order << fields.place;
        }
        fields.address =
            lineEdit(window, QStringLiteral("txtAddress%1").arg(number), name + QStringLiteral(" address"));
        fields.address->setMinimumWidth(designPixels(kAddressWidth));
        grid->addWidget(fields.address, line, 2);
        // The caption's access key focuses the place field where there is one, otherwise the
        // address field.
        caption->setBuddy(fields.place ? fields.place : fields.address);
        order << fields.address;
        // The forecast page gets no password field, so its row->password stays null. movePassword
        // and enteredAddress test for that null.
        if (number != ForecastNumber) {
            fields.password = lineEdit(window, QStringLiteral("txtPassword%1").arg(number),
                                       name + QStringLiteral(" password"));
            fields.password->setEchoMode(QLineEdit::Password);
            fields.password->setMaximumWidth(designPixels(kPasswordWidth));
            grid->addWidget(fields.password, line, 3);
            order << fields.password;
        }
        fields.test = new QPushButton(QStringLiteral("Test"), window);
        fields.test->setObjectName(QStringLiteral("cmdTest%1").arg(number));
        fields.test->setAccessibleName(QStringLiteral("Test ") + name);
        // Not auto-default, so focusing Test does not take the Enter key from the OK button.
        fields.test->setAutoDefault(false);
        grid->addWidget(fields.test, line, 4);
        order << fields.test;
        fields.fault = new QLabel(window);
        fields.fault->setObjectName(QStringLiteral("lblFault%1").arg(number));
        fields.fault->setWordWrap(true);
        QPalette palette = fields.fault->palette();
        palette.setColor(QPalette::WindowText, kFaultColour);
        fields.fault->setPalette(palette);
        fields.fault->hide();
        grid->addWidget(fields.fault, line + 1, 1, 1, 4);
        // Each row has its own transfer, so tests of different rows can run side by side and each
        // completion reaches testEnded with its own number.
        fields.inet = new Inet(window);
        fields.inet->setObjectName(QStringLiteral("inetTest%1").arg(number));

        connect(fields.test, &QPushButton::clicked, this, guarded([this, number] { cmdTest_Click(number); }));
        connect(fields.inet, &Inet::stateChanged, this, guarded([this, number] { testEnded(number); }));
        // A password typed into the address field moves into the password field as soon as editing
        // ends.
        connect(fields.address, &QLineEdit::editingFinished, this, [this, number] { movePassword(number); });
    }

    // The geometry is given in twips, the test box's pixels times TwipsPerPixel. Fixing the size
    // afterwards keeps the layout from stretching or shrinking the picture.
    picTest = createPicture(
        window,
        {"picTest", {0, 0, kTestPicture.width() * TwipsPerPixel, kTestPicture.height() * TwipsPerPixel}});
    picTest->setFixedSize(picTest->size());
    picTest->setAccessibleName(QStringLiteral("Test picture"));
    lblTestResult = new QLabel(QStringLiteral("Test fetches a source once and shows what it sent."), window);
    lblTestResult->setObjectName(QStringLiteral("lblTestResult"));
    lblTestResult->setWordWrap(true);
    lblTestResult->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* testArea = new QHBoxLayout;
    testArea->addWidget(picTest);
    testArea->addWidget(lblTestResult, 1);

    auto* cmdRestore = new QPushButton(QStringLiteral("&Restore Quendral Defaults"), window);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore->setAutoDefault(false);
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), window);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdCancel = new QPushButton(QStringLiteral("Cancel"), window);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRestore);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    order << cmdRestore << cmdOK << cmdCancel;

    auto* layout = new QVBoxLayout(window);
    layout->addWidget(intro);
    layout->addWidget(lblFileProblem);
    layout->addLayout(grid);
    layout->addLayout(testArea);
    layout->addLayout(buttons);
    // The window takes its layout's size and cannot be resized by the user. It grows or shrinks as
    // fault labels are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);
    // The first widget in the order is camera 1's place field.
    order.first()->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, guarded([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { cmdCancel_Click(); }));
    connect(cmdRestore, &QPushButton::clicked, this, guarded([this] { cmdRestore_Click(); }));
    return window;
}

void frmCameras::Form_Load() {
    // Form_Unload enables the main window again. It ignores cancel, so an unload is never refused.
    m_main.setMainWindowEnabled(false);
    // The list read here is kept in m_read. Its file problem is shown above the grid only when
    // there is one.
    m_read = readCameraList(m_settingsFile);
    lblFileProblem->setText(m_read.fileProblem);
    lblFileProblem->setVisible(!m_read.fileProblem.isEmpty());
    fill(m_read);
}

void frmCameras::Form_Unload(int& cancel) {
    (void)cancel;
    m_main.setMainWindowEnabled(true);
}

void frmCameras::fill(const CameraList& list) {
    for (int number = 1; number <= ForecastNumber; ++number) {
        Row& fields = row(number);
        const SourceSetting& setting = number == ForecastNumber ? list.forecast : list.source(number);
        if (fields.place)
            fields.place->setText(setting.place);
        fields.address->setText(setting.address);
        // The password field is cleared before movePassword. A list whose address has no password
        // then leaves the field empty instead of keeping an earlier row's password.
        if (fields.password)
            fields.password->clear();
        movePassword(number);
        showFault(number, {});
        // The beginning of a long address says most.
        for (QLineEdit* edit : {fields.place, fields.address})
            if (edit)
                edit->setCursorPosition(0);
    }
}

void frmCameras::movePassword(int number) {
    Row& fields = row(number);
    // The check below uses the pretty-decoded password only to see whether there is one; the field
    // then receives the fully decoded form.
    QUrl url = parsed(fields.address->text());
    if (!fields.password || url.password().isEmpty())
        return;
    fields.password->setText(url.password(QUrl::FullyDecoded));
    url.setPassword({});
    fields.address->setText(url.toString());
}

QString frmCameras::enteredAddress(int number) const {
    const Row& fields = row(number);
    QString address = fields.address->text().trimmed();
    if (!fields.password || fields.password->text().isEmpty() || address.isEmpty())
        return address;
    QUrl url = parsed(address);
    url.setPassword(fields.password->text(), QUrl::DecodedMode);
    // The password is set in decoded form and the whole address is returned fully encoded.
    // Characters such as "@" or ":" in the password come out percent-encoded in the address.
    return url.toString(QUrl::FullyEncoded);
}

CameraList frmCameras::enteredList() const {
    // Starting from the Quendral list means any field left empty keeps the Quendral value, as the
    // intro text says.
    CameraList list = CameraList::quendral();
    for (int number = 1; number <= ForecastNumber; ++number) {
        const Row& fields = row(number);
        SourceSetting& setting = number == ForecastNumber ? list.forecast : list.source(number);
        if (const QString address = enteredAddress(number); !address.isEmpty())
            setting.address = address;
        if (fields.place && !fields.place->text().trimmed().isEmpty())
            setting.place = fields.place->text().trimmed();
    }
    return list;
}

void frmCameras::showFault(int number, const QString& fault) {
    Row& fields = row(number);
    // The fault is a phrase that completes "This address …". An empty fault hides the label and
    // clears the address field's accessible description.
    const QString sentence = fault.isEmpty() ? QString() : QStringLiteral("This address %1.").arg(fault);
    fields.fault->setText(sentence);
    fields.fault->setVisible(!fault.isEmpty());
    fields.address->setAccessibleDescription(sentence);
}

bool frmCameras::addressesUsable() {
    // The check runs on the list with defaults applied, so an empty field is judged by the
    // Quendral address it stands for. Every row's fault is refreshed, not only the first.
    const CameraList list = enteredList();
    QLineEdit* first = nullptr;
    for (int number = 1; number <= ForecastNumber; ++number) {
        const SourceSetting& setting = number == ForecastNumber ? list.forecast : list.source(number);
        const QString fault = addressFault(setting.address);
        showFault(number, fault);
        if (!fault.isEmpty() && !first)
            first = row(number).address;
    }
    if (first)
        first->setFocus();
    return !first;
}

void frmCameras::cmdOK_Click() {
    if (!addressesUsable())
        return;
    const CameraList list = enteredList();
    // When writing fails, the message names the problem and the dialog stays open with everything
    // as entered.
    if (const QString problem = writeCameraList(m_settingsFile, list); !problem.isEmpty()) {
        engine().msgBox(QStringLiteral("The camera list was not saved.\n\n%1").arg(problem), MsgExclamation,
                        QStringLiteral("Cameras"));
        return;
    }
    Unload();
    // The main window receives the list as read back from the file, that is, as it will be read on
    // the next start, not as it was entered.
    m_main.cameraListSaved(readCameraList(m_settingsFile));
}

void frmCameras::cmdCancel_Click() {
    Unload();
}

void frmCameras::cmdRestore_Click() {
    // Only the fields change; nothing is written until OK.
    fill(CameraList::quendral());
}

void frmCameras::cmdTest_Click(int number) {
    Row& fields = row(number);
    // The test uses the same default-filled list as OK. An empty field therefore tests the
    // Quendral address, with the row's password put back in.
    const CameraList list = enteredList();
    const QString address = number == ForecastNumber ? list.forecast.address : list.source(number).address;
    const QString fault = addressFault(address);
    showFault(number, fault);
    if (!fault.isEmpty()) {
        showTestResult(QStringLiteral("%1: this address %2.").arg(rowName(number), fault));
        return;
    }
    picTest->setPicture({});
    // The address is shown through addressForDisplay, not as entered.
    showTestResult(QStringLiteral("%1: fetching %2 …").arg(rowName(number), addressForDisplay(address)));
    fields.inet->execute(address);
}

void frmCameras::testEnded(int number) {
    const Inet& inet = *row(number).inet;
    const QString name = rowName(number);
    // A transfer failure is reported first: the plain words, then the technical detail on a second
    // line.
    if (!inet.failure().isEmpty()) {
        showTestResult(QStringLiteral("%1: %2\n%3").arg(name, inet.failureWords(), inet.failure()));
        return;
    }
    const int status = inet.responseCode();
    if (status < 200 || status >= 300) {
        showTestResult(QStringLiteral("%1: %2").arg(name, statusWords(status)));
        return;
    }
    // The forecast page is a web page, not a picture, so only its size in bytes is reported.
    if (number == ForecastNumber) {
        showTestResult(
            QStringLiteral("%1: the page answered (%2 bytes)").arg(name).arg(inet.responseBody().size()));
        return;
    }
    QString problem;
    // The body is decoded at the test box's shown size. A null picture means it could not be
    // decoded, and problem then says why.
    const QImage picture = decodePicture(inet.responseBody(), picTest->shownSize(), &problem);
    if (picture.isNull()) {
        showTestResult(QStringLiteral("%1: the server sent no picture (%2)").arg(name, problem));
        return;
    }
    picTest->setPicture(picture);
    showTestResult(QStringLiteral("%1: a picture arrived, as shown here").arg(name));
}

void frmCameras::showTestResult(const QString& text) {
    lblTestResult->setText(text);
    // The result goes into the picture's accessible description as well, so a screen reader hears
    // what the picture shows.
    picTest->setAccessibleDescription(text);
}

} // namespace camera
