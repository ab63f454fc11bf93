// The window's two questions: leaving changed cells unwritten, and one address for both hoses.
#include <QMessageBox>
#include <QPushButton>

#include "UiTestUtil.h"

using namespace kv;  // the program's names

namespace {

class TConfirmTest : public TShownWindowTest {
protected:
    // Answers the next question with the button captioned Answer; Asked gets its text.
    static void Answer(const QString& Button, QString* Asked) { AnswerNextQuestion(Button, Asked); }
};

}  // namespace

TEST_F(TConfirmTest, LeavingChangedCellsAsks) {
    Window->Rows().SetCell(3, 2, "2 табло");
    ASSERT_TRUE(Window->Rows().AnyBold());
    QString Asked;
    Answer(QStringLiteral("Нет"), &Asked);
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Asked.contains(QStringLiteral("Выйти без записи?")));
    EXPECT_TRUE(Window->isVisible());

    Asked.clear();
    Answer(QStringLiteral("Да"), &Asked);
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Asked.isEmpty());
    EXPECT_FALSE(Window->isVisible());
}

// Reading over changed cells asks first: "Нет" sends nothing and keeps the edits.
TEST_F(TConfirmTest, ReadingOverChangedCellsAsks) {
    Window->Rows().SetCell(3, 2, "2 табло");
    const int Before = Window->Simulator().Snapshot().Requests;
    QString Asked;
    Answer(QStringLiteral("Нет"), &Asked);
    Click(Ui->bReadAll);
    EXPECT_EQ(Asked, QStringLiteral("Измененные значения (выделены жирным) не записаны в "
                                    "устройство.\nСчитать и потерять изменения?"));
    EXPECT_EQ(Window->Simulator().Snapshot().Requests, Before);
    EXPECT_TRUE(Window->Rows().AnyBold());

    Answer(QStringLiteral("Да"), &Asked);
    Click(Ui->bReadAll);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    EXPECT_FALSE(Window->Rows().AnyBold());
    Asked.clear();
    Click(Ui->bReadAll);  // nothing changed: nothing asked
    EXPECT_TRUE(Asked.isEmpty());
}

TEST_F(TConfirmTest, ClosingWithNothingChangedAsksNothing) {
    EXPECT_TRUE(Window->close());  // a question would block here with no one to answer it
    EXPECT_FALSE(Window->isVisible());
}

// After a write the cells are the device's again: nothing to ask.
TEST_F(TConfirmTest, WrittenCellsAreNotAskedAbout) {
    Window->Rows().SetCell(0, 1, "5");
    Click(Ui->bWriteAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    EXPECT_FALSE(Window->Rows().AnyBold());
    EXPECT_TRUE(Window->close());
}

TEST_F(TConfirmTest, OneAddressForBothHosesAsksBeforeWriting) {
    Window->Rows().SetCell(0, 1, "2");  // hose 2 has address 2 already
    const int Before = Window->Simulator().Snapshot().Requests;
    QString Asked;
    Answer(QStringLiteral("Нет"), &Asked);
    Click(Ui->bWriteAll);
    EXPECT_TRUE(Asked.contains(QStringLiteral("один сетевой адрес (2)"))) << Asked.toStdString();
    EXPECT_EQ(Window->Simulator().Snapshot().Requests, Before);  // nothing sent
    EXPECT_TRUE(Bold(0, 1));

    Answer(QStringLiteral("Да"), &Asked);
    Click(Ui->bWriteAll);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация записана и проверена"));
    EXPECT_GT(Window->Simulator().Snapshot().Requests, Before);
}
