#include "app.h"

#include "version.h"

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace platform {

int App::Major() {
    return QUENDRAL_VERSION_MAJOR;
}
int App::Minor() {
    return QUENDRAL_VERSION_MINOR;
}
QString App::title() {
    return QStringLiteral(QUENDRAL_PROJECT_NAME);
}

QString App::Path() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

namespace {

// The program icon, each of its pictures read from the resources only when it is first asked for:
// decoding all of them at start cost more than making the main window. A size without a picture of its
// own is scaled from the nearest larger one.
class ProgramIconEngine final : public QIconEngine {
public:
    ProgramIconEngine() {
        const QString file = QStringLiteral(":/quendral/quendral.ico");
        m_pictures = {{QSize(16, 16), file, {}}, {QSize(32, 32), file, {}}};
        for (const int size : {22, 24, 48, 64, 128, 256})
            m_pictures.append(
                {QSize(size, size), QStringLiteral(":/quendral/icons/quendral-zedi-%1.png").arg(size), {}});
        std::sort(m_pictures.begin(), m_pictures.end(),
                  [](const Picture& a, const Picture& b) { return a.size.width() < b.size.width(); });
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap shown = picture(size);
        if (shown.size() != size)
            shown = shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (mode == QIcon::Normal || !application)
            return shown;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, shown, &option);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const Picture& picture : std::as_const(m_pictures))
            sizes << picture.size;
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("QuendralProgramIcon"); }

private:
    struct Picture {
        QSize size;
        QString file;
        QPixmap loaded;
    };

    // The picture drawn for size, or else the smallest larger one, or else the largest.
    QPixmap picture(const QSize& size) {
        auto chosen = std::find_if(m_pictures.begin(), m_pictures.end(), [&size](const Picture& picture) {
            return picture.size.width() >= size.width() && picture.size.height() >= size.height();
        });
        if (chosen == m_pictures.end())
            --chosen;
        if (chosen->loaded.isNull())
            chosen->loaded = load(chosen->file, chosen->size);
        return chosen->loaded;
    }

    // A file may hold several pictures, as the windows' own icon does: the one of that size is read.
    static QPixmap load(const QString& file, QSize size) {
        QImageReader reader(file);
        QImage image;
        for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                break;
            image = reader.read();
            if (image.size() == size)
                break;
        }
        return QPixmap::fromImage(image);
    }

    QList<Picture> m_pictures;
};

} // namespace

QIcon App::icon() {
    static const QIcon programIcon(new ProgramIconEngine);
    return programIcon;
}

} // namespace platform
