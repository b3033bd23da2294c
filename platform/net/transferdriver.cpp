#include "transferdriver.h"

#include "inet.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <utility>
#include <vector>

namespace platform {

namespace {
QPointer<TransferDriver> driver;
}

TransferDriver& TransferDriver::instance() {
    if (!driver)
        driver = new TransferDriver(QCoreApplication::instance());
    return *driver;
}

TransferDriver::TransferDriver(QObject* parent) : QObject(parent) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &TransferDriver::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &TransferDriver::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

TransferDriver::~TransferDriver() {
    // Controls still transferring at the application's end are abandoned by their own destructors,
    // which find no driver any more.
    curl_multi_cleanup(m_multi);
    for (const Watch& watch : std::as_const(m_watches)) {
        delete watch.read;
        delete watch.write;
    }
}

void TransferDriver::add(Inet& inet, void* easy) {
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &inet);
    curl_multi_add_handle(m_multi, easy);
    // libcurl would start the transfer from a zero timer, once the caller has returned to the event
    // loop; started here, its request is on its way while the caller goes on (painting, say), and its
    // answer can be in by the time the caller returns. A connection being made is looked at once more,
    // by libcurl itself: one to a server close by (a proxy on this machine) is made by then, and the
    // request goes out with it. A transfer that ends at once is still reported from the event loop,
    // never from within the call that started it.
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    QList<qintptr> connecting;
    for (auto watch = m_watches.cbegin(); watch != m_watches.cend(); ++watch)
        if (watch->write && watch->write->isEnabled())
            connecting << watch.key();
    for (const qintptr socket : std::as_const(connecting))
        curl_multi_socket_action(m_multi, curl_socket_t(socket), 0, &running);
    QMetaObject::invokeMethod(this, &TransferDriver::reportEnded, Qt::QueuedConnection);
}

void TransferDriver::remove(void* easy) {
    if (driver)
        curl_multi_remove_handle(driver->m_multi, easy);
}

int TransferDriver::onSocket(void*, qintptr socket, int what, void* self, void*) {
    static_cast<TransferDriver*>(self)->watch(socket, what);
    return 0;
}

int TransferDriver::onTimer(void*, long timeoutMs, void* self) {
    auto* driver = static_cast<TransferDriver*>(self);
    if (timeoutMs < 0)
        driver->m_timer.stop();
    else
        driver->m_timer.start(int(timeoutMs));
    return 0;
}

void TransferDriver::watch(qintptr socket, int what) {
    Watch& watch = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier*& slot, QSocketNotifier::Type type, bool wanted) {
        if (!slot && wanted) {
            slot = new QSocketNotifier(socket, type, this);
            const int event = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(slot, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
        if (slot)
            slot->setEnabled(wanted);
    };
    if (what == CURL_POLL_REMOVE) {
        // The notifier may be the one whose signal is being handled: it goes once that has returned.
        for (QSocketNotifier* slot : {watch.read, watch.write}) {
            if (slot) {
                slot->setEnabled(false);
                slot->deleteLater();
            }
        }
        m_watches.remove(socket);
        return;
    }
    notifier(watch.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    notifier(watch.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void TransferDriver::act(qintptr socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(socket), events, &running);
    reportEnded();
}

void TransferDriver::reportEnded() {
    // Every ended transfer leaves the multi handle before any control hears of it, so a control that
    // starts another transfer, or goes away, when told cannot disturb the others.
    std::vector<std::pair<QPointer<Inet>, int>> ended;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Inet* inet = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &inet);
        const int result = message->data.result;
        curl_multi_remove_handle(m_multi, message->easy_handle);
        ended.emplace_back(inet, result);
    }
    for (const auto& [inet, result] : ended)
        if (inet)
            inet->ended(result);
}

} // namespace platform
