// A saved terminal log begins with when it was saved, the program's version, the port and the
// device's ID number as the window shows them, then a blank line and the log's lines.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <memory>
#include <utility>

#include "UiTestUtil.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

QByteArray FileBytes(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(unreadable)");
}

// Now, to the second (as the header tells the time).
QDateTime NowInSeconds() {
    const QDateTime Now = QDateTime::currentDateTime();
    return Now.addMSecs(-Now.time().msec());
}

TEST(LogHeader, TheHeaderTellsTheTimeVersionPortAndId) {
    const QDateTime At(QDate(2027, 1, 4), QTime(13, 40, 12, 999));
    const QString Head = QStringLiteral("Журнал обмена Kvset540 " KV_VERSION ", сохранен ");
    const struct {
        TLogSession Session;
        QString Expected;
    } Cases[] = {
        {{QStringLiteral("COM3"), QStringLiteral("12345")},
         Head + "04.01.2027 13:40:12\r\nПорт: COM3\r\nID-номер: 12345\r\n\r\n"},
        {{QStringLiteral("Симулятор"), QStringLiteral(" 77 ")},
         Head + "04.01.2027 13:40:12\r\nПорт: Симулятор\r\nID-номер: 77\r\n\r\n"},
        {{QString(), QStringLiteral("  ")},
         Head + "04.01.2027 13:40:12\r\nПорт: —\r\nID-номер: —\r\n\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Session.Port.toStdString());
        EXPECT_EQ(LogHeaderText(C.Session, At), C.Expected);
    }
}

// The terminal's saved logs, from the window they belong to.
class TTerminalLogTest : public TWindowTest {};

// Both saves of the terminal the window feeds: the header, then exactly what a save of the lines
// alone writes; the port and ID are those at the save. Detached from the window, the lines alone.
TEST_F(TTerminalLogTest, ASavedLogBeginsWithTheTimeVersionPortAndId) {
    MakeWindow();
    const auto Term = std::make_unique<TfTerm>(nullptr);
    Window->AttachTerminal(Term.get());
    SelectSim();
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    ASSERT_EQ(Ui->eID->text(), QStringLiteral("12345"));
    ASSERT_GT(Term->LineCount(), 3);
    const TTestDir Dir{"kv-ui-log"};
    ASSERT_TRUE(Dir.isValid());
    const QRegularExpression First(
        QStringLiteral("^Журнал обмена Kvset540 (\\S+), сохранен (\\d\\d\\.\\d\\d\\.\\d{4} "
                       "\\d\\d:\\d\\d:\\d\\d)$"));
    const auto Save = [&](bool Explained, const QString& Name) {
        const QString Path = Dir.filePath(Name);
        Term->SaveDialog1 = [Path] { return QString(Path); };
        if (Explained)
            Term->miSaveExplainedClick();
        else
            Term->miSaveClick();
        return FileBytes(Path);
    };
    const auto LinesAlone = [&](bool Explained) {
        auto Session = std::exchange(Term->Session, nullptr);
        QByteArray Bytes = Save(Explained, QStringLiteral("alone.txt"));
        Term->Session = std::move(Session);
        return Bytes;
    };
    const struct {
        bool Explained;
        QString Port;
        QString ID;  // typed into the ID field before the save, when not empty
        QString Said;
    } Cases[] = {
        {false, QStringLiteral("Симулятор"), QString(), QStringLiteral("12345")},
        {true, QStringLiteral("Симулятор"), QString(), QStringLiteral("12345")},
        {false, QStringLiteral("/dev/ttyUSB0"), QStringLiteral(" "), QStringLiteral("—")},
        {true, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("54321"), QStringLiteral("54321")}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Port.toStdString() + (C.Explained ? ", explained" : ""));
        SelectPort(C.Port);
        if (!C.ID.isEmpty()) Ui->eID->setText(C.ID);
        const QByteArray Alone = LinesAlone(C.Explained);
        const QDateTime Before = NowInSeconds();
        const QByteArray Bytes = Save(C.Explained, QStringLiteral("log.txt"));
        const QDateTime After = NowInSeconds();
        const QList<QByteArray> Lines = Bytes.split('\n');
        ASSERT_GT(Lines.size(), 4);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Lines[i].endsWith('\r')) << i;
        const QRegularExpressionMatch M = First.match(QString::fromUtf8(Lines[0].chopped(1)));
        ASSERT_TRUE(M.hasMatch()) << Lines[0].toStdString();
        EXPECT_EQ(M.captured(1), QStringLiteral(KV_VERSION));
        const QDateTime Saved =
            QDateTime::fromString(M.captured(2), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        ASSERT_TRUE(Saved.isValid());
        EXPECT_LE(Before, Saved);
        EXPECT_LE(Saved, After);
        EXPECT_EQ(QString::fromUtf8(Lines[1].chopped(1)), QStringLiteral("Порт: ") + C.Port);
        EXPECT_EQ(QString::fromUtf8(Lines[2].chopped(1)), QStringLiteral("ID-номер: ") + C.Said);
        EXPECT_EQ(Lines[3], "\r");
        const qsizetype Header = Lines[0].size() + Lines[1].size() + Lines[2].size() + 5;
        EXPECT_EQ(Bytes.mid(Header), Alone);
        EXPECT_FALSE(Alone.startsWith("Журнал"));
    }

    const QByteArray Alone = LinesAlone(false);
    Window->AttachTerminal(nullptr);
    EXPECT_FALSE(Term->Session);
    EXPECT_EQ(Save(false, QStringLiteral("detached.txt")), Alone);
    EXPECT_TRUE(Alone.startsWith("\r\n"));  // the log's own first line, a blank one
}

}  // namespace
