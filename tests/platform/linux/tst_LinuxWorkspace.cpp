#include "core/controllers/IconController.h"
#include "platform/linux/LinuxWorkspace.h"
#include "support/BundleFixture.h"
#include "support/FakeSystemFolders.h"
#include "support/ImageFixture.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QBuffer>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An icns file: "icns", the total length, then entries of a four-letter type, their length and their data.
// ic07 (128) and ic08 (256) entries may hold PNG data.
QByteArray icns(const QList<std::pair<QByteArray, QImage>>& entries) {
    QByteArray body;
    for (const auto& [type, image] : entries) {
        const QByteArray data = ImageFixture::png(image);
        body += type + bigEndian(quint32(8 + data.size())) + data;
    }
    return "icns" + bigEndian(quint32(8 + body.size())) + body;
}

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QImage normalised(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class tst_LinuxWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleIcons_data() {
        QTest::addColumn<QVariant>("iconFile"); // a string, or nothing for no CFBundleIconFile
        QTest::addColumn<QString>("resource");  // the file written under Contents/Resources, if any
        QTest::addColumn<bool>("own");          // whether the bundle's own icon is expected
        QTest::addRow("named with extension") << QVariant(u"AppIcon.icns"_s) << u"AppIcon.icns"_s << true;
        QTest::addRow("named without extension") << QVariant(u"AppIcon"_s) << u"AppIcon.icns"_s << true;
        QTest::addRow("no icon named") << QVariant() << u"AppIcon.icns"_s << false;
        QTest::addRow("named file missing") << QVariant(u"Missing"_s) << u"AppIcon.icns"_s << false;
        QTest::addRow("name not a string") << QVariant(7) << u"AppIcon.icns"_s << false;
        QTest::addRow("empty name") << QVariant(QString()) << u"AppIcon.icns"_s << false;
        QTest::addRow("climbs out of Resources")
            << QVariant(u"../../../Outside.icns"_s) << QString() << false;
        QTest::addRow("not an image") << QVariant(u"Broken.icns"_s) << u"Broken.icns"_s << false;
    }
    void bundleIcons() {
        QFETCH(QVariant, iconFile);
        QFETCH(QString, resource);
        QFETCH(bool, own);
        TemporaryTree tree;
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Tool"_s);
        if (iconFile.typeId() == QMetaType::QString)
            info[u"CFBundleIconFile"_s] = iconFile.toString();
        else if (iconFile.isValid())
            info[u"CFBundleIconFile"_s] = PlistValue::fromInteger(iconFile.toInt());
        const QString bundle = BundleFixture::writeBundle(tree, u"Applications/Tool.app"_s, info);
        const QByteArray file = icns({{"ic07", ImageFixture::filled(Qt::red, 128, 128)},
                                      {"ic08", ImageFixture::filled(Qt::blue, 256, 256)}});
        if (!resource.isEmpty())
            tree.writeFile(u"Applications/Tool.app/Contents/Resources/"_s + resource,
                           resource.startsWith(u"Broken"_s) ? QByteArray("icns garbage") : file);
        // Within reach of a path that climbs out, so following it would find an icon.
        tree.writeFile(u"Outside.icns"_s, file);

        const QImage icon = LinuxWorkspace().iconForFile(bundle);
        if (own) {
            // The largest image of the icns.
            QCOMPARE(icon.size(), QSize(256, 256));
            QCOMPARE(centre(icon), QColor(Qt::blue));
        } else {
            QCOMPARE(normalised(icon), normalised(QImage(u":/icons/GenericApplication.png"_s)));
        }
    }

    void bundleWithoutInfoPlistIsGeneric() {
        TemporaryTree tree;
        tree.makeDirectory(u"Applications/Bare.app/Contents/Resources"_s);
        const QImage icon = LinuxWorkspace().iconForFile(tree.path(u"Applications/Bare.app"_s));
        QVERIFY(!icon.isNull());
        QCOMPARE(normalised(icon), normalised(QImage(u":/icons/GenericApplication.png"_s)));
    }

    void plainFiles() {
        TemporaryTree tree;
        const QString picture =
            tree.writeFile(u"Computer.tiff"_s, ImageFixture::png(ImageFixture::filled(Qt::green, 40, 40)));
        const QImage icon = LinuxWorkspace().iconForFile(picture);
        QCOMPARE(icon.size(), QSize(40, 40));
        QCOMPARE(centre(icon), QColor(Qt::green));
        QVERIFY(LinuxWorkspace().iconForFile(tree.path(u"missing.png"_s)).isNull());
        QVERIFY(LinuxWorkspace().iconForFile(tree.writeFile(u"notes.txt"_s, "text")).isNull());
    }

    void genericArtwork() {
        const QImage computer = LinuxWorkspace().genericComputerIcon();
        const QImage application(u":/icons/GenericApplication.png"_s);
        QCOMPARE(computer.size(), QSize(256, 256));
        QCOMPARE(application.size(), QSize(256, 256));
        QVERIFY(computer.hasAlphaChannel());
        // Transparent corners, something drawn in the middle, and the two are different pictures.
        QCOMPARE(computer.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(application.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(centre(computer).alpha(), 255);
        QCOMPARE(centre(application).alpha(), 255);
        QVERIFY(normalised(computer) != normalised(application));
    }

    void bundleIconThroughTheController() {
        TemporaryTree tree;
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Tool"_s);
        info[u"CFBundleIconFile"_s] = u"Tool"_s;
        const QString bundle = BundleFixture::writeBundle(tree, u"Applications/Tool.app"_s, info);
        tree.writeFile(u"Applications/Tool.app/Contents/Resources/Tool.icns"_s,
                       icns({{"ic08", ImageFixture::filled(Qt::blue, 256, 256)},
                             {"ic07", ImageFixture::filled(Qt::red, 128, 128)}}));
        FakeSystemFolders folders(tree.path(u"home"_s));
        LinuxWorkspace workspace;
        ManualDispatch dispatch;
        IconController controller(folders, workspace, dispatch);
        const QImage icon = controller.icon(QUrl::fromLocalFile(bundle), u"com.example.Tool"_s);
        QCOMPARE(icon.size(), QSize(128, 128));
        QCOMPARE(centre(icon), QColor(Qt::blue));
        QCOMPARE(centre(QImage(controller.cachedIconURL(u"com.example.Tool"_s).value().toLocalFile())),
                 QColor(Qt::blue));
    }
};

QTEST_GUILESS_MAIN(tst_LinuxWorkspace)
#include "tst_LinuxWorkspace.moc"
