// Device commands off the window's thread: the event loop stays free, the controls are locked while
// a command runs, a cancel stops it between exchanges, and closing waits for it.
#include <QAction>
#include <QPlainTextEdit>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "UiTestUtil.h"
#include "ui/uTerminal.h"

using namespace kv;  // the program's names

namespace {

const QString kCount = QStringLiteral("Количество табло на сторону");
const QString kFormat = QStringLiteral("Формат отображения суммы к оплате и цены");

// Holds every write until the test lets it go: a line as slow as the test wants it.
class TGate {
public:
    void Allow(int N) {
        const std::lock_guard<std::mutex> Guard(Lock);
        Permits += N;
        Changed.notify_all();
    }
    void Open() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Opened = true;
        Changed.notify_all();
    }
    void Close() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Opened = false;
    }
    void Pass() {
        std::unique_lock<std::mutex> Guard(Lock);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            OnWindowThread = true;  // a command on the window's thread: waiting would hang it
            return;
        }
        ++Held;
        Changed.wait(Guard, [this] { return Opened || Permits > 0; });
        --Held;
        if (!Opened) --Permits;
        ++Passed;
    }
    int HeldNow() {
        const std::lock_guard<std::mutex> Guard(Lock);
        return Held;
    }
    int PassedNow() {
        const std::lock_guard<std::mutex> Guard(Lock);
        return Passed;
    }
    // A port at the gate has gone (its last touch of the gate).
    void PortGone() {
        const std::lock_guard<std::mutex> Guard(Lock);
        ++Gone;
    }
    int GoneNow() {
        const std::lock_guard<std::mutex> Guard(Lock);
        return Gone;
    }
    bool OnWindowThread = false;

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool Opened = true;
    int Permits = 0;
    int Held = 0;
    int Passed = 0;
    int Gone = 0;
};

// The simulator's port with every write held at the gate.
class TGatedPort : public TSerialPort {
public:
    TGatedPort(std::unique_ptr<TSerialPort> Inner, TGate& Gate)
        : Inner(std::move(Inner)), Gate(Gate) {}
    ~TGatedPort() override {
        Inner.reset();
        Gate.PortGone();
    }
    TGatedPort(const TGatedPort&) = delete;
    TGatedPort& operator=(const TGatedPort&) = delete;
    void Open(const std::string& Name, const TPortSettings& S) override { Inner->Open(Name, S); }
    void Close() override { Inner->Close(); }
    bool Connected() const override { return Inner->Connected(); }
    void ClearBuffer(bool I, bool O) override { Inner->ClearBuffer(I, O); }
    int32_t WriteStr(const TBytes& Str) override {
        Gate.Pass();
        return Inner->WriteStr(Str);
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override { return Inner->ReadStr(Str, Count); }
    bool WaitReadable(uint32_t Ms, TClock& Clock) override {
        return Inner->WaitReadable(Ms, Clock);
    }

private:
    std::unique_ptr<TSerialPort> Inner;
    TGate& Gate;
};

class TAsyncTest : public TWindowTest {
protected:
    void SetUp() override { UseGatedWindow(TMainOptions{}.EndWaitMs); }
    void UseGatedWindow(int EndWaitMs) {
        TMainOptions O = Options();
        O.EndWaitMs = EndWaitMs;
        O.SystemPorts = [this](const std::string&) {
            return std::unique_ptr<TSerialPort>(std::make_unique<TGatedPort>(
                std::make_unique<TSimPort>(FarSim, Clock, false), Gate));
        };
        UseWindow(std::make_unique<TfMain>(O));
    }
    void TearDown() override {
        Gate.Open();  // a failed test never leaves the command waiting
        TWindowTest::TearDown();
    }
    // Lets the event loop run until Done holds (a hung command ends the test by its time-out).
    static void Until(const std::function<bool()>& Done) {
        while (!Done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Starts a command with its first writes let through and the next one held.
    void StartHeld(QAbstractButton* Button, int Through) {
        const int Before = Gate.PassedNow();
        Gate.Close();
        Gate.Allow(Through);
        Button->click();
        Until([&] { return Gate.PassedNow() - Before == Through && Gate.HeldNow() == 1; });
        ASSERT_FALSE(Gate.OnWindowThread);
        ASSERT_TRUE(Window->Busy());
    }
    void Finish() {
        Gate.Open();
        Until([this] { return !Window->Busy(); });
    }
    int Requests() const { return FarSim.Snapshot().Requests; }

    TGate Gate;
    TSimulator FarSim{555};
};

// While a command waits for the line, the window's timers fire and its status line names the step.
TEST_F(TAsyncTest, TheEventLoopRunsWhileACommandWaits) {
    StartHeld(Ui->bReadAll, 0);
    int Ticks = 0;
    QTimer Timer;
    QObject::connect(&Timer, &QTimer::timeout, [&Ticks] { ++Ticks; });
    Timer.start(0);
    Until(
        [&] { return Ticks >= 5 && Window->StatusText() == QStringLiteral("Чтение ID-номера…"); });
    EXPECT_EQ(Gate.HeldNow(), 1);  // still the first exchange
    Gate.Allow(3);
    Until([this] { return Window->StatusText() == QStringLiteral("Чтение рукава 1…"); });
    Finish();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    EXPECT_EQ(Ui->eID->text(), QStringLiteral("555"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
}

// The controls that start or change a command are off while it runs: typing, clicks and the
// menu items change nothing, then or afterwards; three clicks run one command.
TEST_F(TAsyncTest, InputDuringACommandIsDropped) {
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Ui->eID->setText(QStringLiteral("555"));
    Ui->eID->setFocus();
    StartHeld(Ui->bReadAll, 1);
    const QList<QWidget*> Locked = {Ui->ccbPort, Ui->PngSpeedButton1, Ui->eID,      Ui->bReadID,
                                    Ui->leVerPO, Ui->vstParams,       Ui->bReadAll, Ui->bWriteAll};
    for (QWidget* W : Locked) EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
    for (QAction* A : {Ui->miSettings, Ui->miEcho, Ui->miVerify})
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    EXPECT_TRUE(Ui->bCancel->isVisible());
    EXPECT_TRUE(Ui->bCancel->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    QTest::keyClicks(Ui->eID, QStringLiteral("9"));
    for (int i = 0; i < 3; ++i) Ui->bReadAll->click();
    QTest::mouseClick(Ui->bWriteAll, Qt::LeftButton);
    QTest::mouseDClick(Ui->leVerPO, Qt::LeftButton);
    Ui->miEcho->trigger();
    const QRect Cell01 = Ui->vstParams->visualRect(Window->Model()->index(0, 1));
    QTest::mouseDClick(Ui->vstParams->viewport(), Qt::LeftButton, {}, Cell01.center());
    QTest::keyClicks(Ui->vstParams, QStringLiteral("7"));
    Finish();
    QCoreApplication::processEvents();

    EXPECT_EQ(Ui->eID->text(), QStringLiteral("555"));
    EXPECT_EQ(Requests(), 6);  // the one read of both hoses
    EXPECT_FALSE(Ui->miEcho->isChecked());
    EXPECT_FALSE(Window->Canal()->Echo());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
    EXPECT_FALSE(Bold(0, 1));
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    for (QWidget* W : Locked) EXPECT_TRUE(W->isEnabled()) << W->objectName().toStdString();
    EXPECT_TRUE(Ui->miEcho->isEnabled());
    EXPECT_FALSE(Ui->bCancel->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Ui->eID->hasFocus());  // the focus goes back where it was
}

// "Отмена" and Esc stop a command before its next exchange: the exchange under way ends, and the
// status line says what was done.
TEST_F(TAsyncTest, CancelStopsBetweenExchanges) {
    Child<QAction>(*Window, "miBackup")->trigger();  // the write's exchanges alone are counted
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Ui->eID->setText(QStringLiteral("555"));
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(0, 1), QStringLiteral("7")));
    const struct {
        const char* Name;
        QPushButton* Button;
        int Through;  // exchanges done before the cancel; the next one is under way
        bool Esc;
        QString Status;
        int Sent;
    } Cases[] = {
        {"read, Esc", Ui->bReadAll, 2, true,
         QStringLiteral("Прервано пользователем. Таблица не изменена"), 3},
        // A write cancelled between its steps reads back what the device holds (both hoses).
        {"write, button", Ui->bWriteAll, 3, false,
         QStringLiteral("Прервано пользователем. Считано из устройства. Записано всё"), 4 + 6},
        {"write during its first exchange", Ui->bWriteAll, 0, false,
         QStringLiteral("Прервано пользователем. Считано из устройства. Записано всё"), 1 + 6},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Before = Requests();
        if (C.Button == Ui->bReadAll) AnswerNextQuestion(QStringLiteral("Да"));  // the cell is bold
        StartHeld(C.Button, C.Through);
        Window->activateWindow();  // back from the question box
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        if (C.Esc)
            QTest::keyClick(Window.get(), Qt::Key_Escape);
        else
            Ui->bCancel->click();
        EXPECT_EQ(Window->StatusText(), QStringLiteral("Отмена…"));
        EXPECT_FALSE(Ui->bCancel->isEnabled());
        Finish();
        EXPECT_EQ(Window->StatusText(), C.Status);
        EXPECT_EQ(Requests() - Before, C.Sent);
        EXPECT_EQ(Cell(0, 1), QStringLiteral("7"));
        // A cancelled read keeps the edit; the device read back after a write holds it.
        EXPECT_EQ(Bold(0, 1), C.Button == Ui->bReadAll);
        EXPECT_FALSE(Window->Canal()->ComPort().Connected());
    }
}

// Closing the window during a command cancels it; the window goes once the command has ended.
TEST_F(TAsyncTest, ClosingDuringACommandWaitsForIt) {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    StartHeld(Ui->bReadAll, 0);
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Window->isVisible());
    Finish();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Прервано пользователем. Таблица не изменена"));
    EXPECT_FALSE(Window->Canal()->ComPort().Connected());
}

// The log lines of a command on its thread reach the terminal in the order of the exchanges.
TEST_F(TAsyncTest, LogLinesReachTheTerminalInOrder) {
    auto Term = std::make_unique<TfTerm>(nullptr);
    Window->AttachTerminal(Term.get());
    Click(Ui->bReadAll);
    ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
    const QStringList Lines = Term->mLog->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(Lines.size(), 9 * 3);  // nine exchanges: a blank line, the request, the reply
    for (int i = 0; i < Lines.size(); i += 3) {
        EXPECT_EQ(Lines[i], QString()) << i;
        EXPECT_TRUE(Lines[i + 1].contains(QStringLiteral(" >> "))) << i;
        EXPECT_TRUE(Lines[i + 2].contains(QStringLiteral(" << "))) << i;
    }
    Window->AttachTerminal(nullptr);
}

}  // namespace

// A command whose write does not return (a port hung in the system) does not keep the window from
// going: the command is left with all it works on, and ends on its own once the write returns.
TEST_F(TAsyncTest, AWindowGoesEvenWhenItsCommandCannotEnd) {
    UseGatedWindow(0);
    const int GoneBefore = Gate.GoneNow();
    StartHeld(Ui->bReadAll, 0);
    Ui.reset();
    Window.reset();  // returns with the write still held
    EXPECT_EQ(Requests(), 0);
    EXPECT_EQ(Gate.GoneNow(), GoneBefore);
    Gate.Open();
    Until([&] { return Gate.GoneNow() > GoneBefore; });  // the command closed and dropped its port
    EXPECT_EQ(Requests(), 1);                            // its one request went out whole
}

// The end of a command that WaitForCommand has already taken is no end of the next one.
TEST_F(TAsyncTest, AnEndAlreadyTakenDoesNotEndTheNextCommand) {
    StartHeld(Ui->bReadAll, 0);
    Gate.Open();
    Window->WaitForCommand();  // takes the end now; the end posted by the command comes later
    EXPECT_FALSE(Window->Busy());
    StartHeld(Ui->bReadAll, 0);
    QCoreApplication::processEvents();  // the first command's posted end arrives
    EXPECT_TRUE(Window->Busy());
    Finish();
    EXPECT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
}

namespace {

// The simulator's port with the reply to one request held back: the device hears and takes that
// request, but its answer does not come while the test waits; "Отмена" then ends the wait.
class TLateReplyPort : public TSerialPort {
public:
    struct TState {
        std::mutex Lock;
        std::condition_variable Changed;
        int Late = 0;  // the write (1-based, counted from Arm) whose reply is held back
        int Writes = 0;
        bool Holding = false;
        bool Waiting = false;  // the command waits for the reply held back
        bool Released = false;
        void Arm(int Write) {
            const std::lock_guard<std::mutex> Guard(Lock);
            Late = Write;
            Writes = 0;
            Holding = Waiting = Released = false;
        }
        void Release() {
            const std::lock_guard<std::mutex> Guard(Lock);
            Released = true;
            Changed.notify_all();
        }
        bool WaitingNow() {
            const std::lock_guard<std::mutex> Guard(Lock);
            return Waiting;
        }
    };
    TLateReplyPort(std::unique_ptr<TSerialPort> Inner, TState& State)
        : Inner(std::move(Inner)), State(State) {}
    void Open(const std::string& Name, const TPortSettings& S) override { Inner->Open(Name, S); }
    void Close() override {
        Inner->Close();
        const std::lock_guard<std::mutex> Guard(State.Lock);
        State.Holding = false;
    }
    bool Connected() const override { return Inner->Connected(); }
    void ClearBuffer(bool I, bool O) override { Inner->ClearBuffer(I, O); }
    int32_t WriteStr(const TBytes& Str) override {
        const int32_t Written = Inner->WriteStr(Str);
        const std::lock_guard<std::mutex> Guard(State.Lock);
        if (++State.Writes == State.Late) {
            State.Holding = true;
            TBytes Reply;  // the device's answer, which never reaches the line
            while (Inner->ReadStr(Reply, 100) > 0) {
            }
        }
        return Written;
    }
    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        {
            const std::lock_guard<std::mutex> Guard(State.Lock);
            if (State.Holding) {
                Str.clear();
                return 0;
            }
        }
        return Inner->ReadStr(Str, Count);
    }
    bool WaitReadable(uint32_t Ms, TClock& Clock) override {
        {
            std::unique_lock<std::mutex> Guard(State.Lock);
            if (State.Holding) {
                State.Waiting = true;
                State.Changed.wait(Guard, [this] { return State.Released; });
                return false;
            }
        }
        return Inner->WaitReadable(Ms, Clock);
    }

private:
    std::unique_ptr<TSerialPort> Inner;
    TState& State;
};

class TLateReplyTest : public TWindowTest {
protected:
    void SetUp() override {
        TMainOptions O = Options();
        O.SystemPorts = [this](const std::string&) {
            return std::unique_ptr<TSerialPort>(std::make_unique<TLateReplyPort>(
                std::make_unique<TSimPort>(FarSim, Clock, false), Late));
        };
        UseWindow(std::make_unique<TfMain>(O));
    }
    void TearDown() override {
        Late.Release();  // a failed test never leaves the command waiting
        TWindowTest::TearDown();
    }

    TLateReplyPort::TState Late;
    TSimulator FarSim{555};
};

// A write cancelled while the device's answer to one of its requests has not come, on a device
// that took that request: the status line names what was written (acknowledged on a clean line),
// the request under way as not confirmed and the rest as not sent; the cells written lose their
// bold, the others keep it.
TEST_F(TLateReplyTest, ACancelledWriteShowsWhatIsKnown) {
    Child<QAction>(*Window, "miBackup")->trigger();  // the write's requests alone are counted
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const TSimState Fresh = FarSim.Snapshot();
    const QString Rest1 = kCount + QStringLiteral(", ") + kFormat;
    const struct {
        const char* Name;
        int Late;  // the write's request whose answer does not come
        bool Esc;
        QString Status;
        std::array<uint8_t, 2> Addresses;  // what the device holds afterwards
        std::array<bool, 3> Bold;          // address of hose 1, of hose 2, hose 1's count
    } Cases[] = {
        {"the first address under way, Esc",
         1,
         true,
         QStringLiteral("Прервано пользователем. Не подтверждено: Рукав 1 — Сетевой адрес. Не "
                        "отправлено: Рукав 1 — Режим работы, ") +
             Rest1 + QStringLiteral("; Рукав 2 — Сетевой адрес, Режим работы, ") + Rest1,
         {7, 2},
         {true, true, true}},
        {"both addresses acknowledged, the mode under way",
         3,
         false,
         QStringLiteral("Прервано пользователем. Записано: Рукав 1 — Сетевой адрес; Рукав 2 — "
                        "Сетевой адрес. Не подтверждено: Рукав 1 — Режим работы. Не отправлено: "
                        "Рукав 1 — ") +
             Rest1 + QStringLiteral("; Рукав 2 — Режим работы, ") + Rest1,
         {7, 8},
         {false, false, true}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        FarSim.WithState([&](TSimState& S) { S = Fresh; });
        Late.Arm(0);
        Ui->eID->setText(QStringLiteral("555"));
        if (Window->Rows().AnyBold()) AnswerNextQuestion(QStringLiteral("Да"));
        Click(Ui->bReadAll);
        ASSERT_EQ(Window->StatusText(), QStringLiteral("Конфигурация считана"));
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(0, 1), QStringLiteral("7")));
        ASSERT_TRUE(Window->Model()->setData(Window->Model()->index(0, 2), QStringLiteral("8")));
        ASSERT_TRUE(
            Window->Model()->setData(Window->Model()->index(3, 1), QStringLiteral("2 табло")));
        const int Before = FarSim.Snapshot().Requests;
        Late.Arm(C.Late);
        Ui->bWriteAll->click();
        while (!Late.WaitingNow()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (C.Esc)
            QTest::keyClick(Window.get(), Qt::Key_Escape);
        else
            Ui->bCancel->click();
        Late.Release();
        while (Window->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(Window->StatusText(), C.Status);
        EXPECT_EQ(FarSim.Snapshot().Requests - Before, C.Late);  // no read back after it
        EXPECT_EQ(FarSim.Snapshot().Hoses[0].Addr, C.Addresses[0]);
        EXPECT_EQ(FarSim.Snapshot().Hoses[1].Addr, C.Addresses[1]);
        EXPECT_EQ(Bold(0, 1), C.Bold[0]);
        EXPECT_EQ(Bold(0, 2), C.Bold[1]);
        EXPECT_EQ(Bold(3, 1), C.Bold[2]);
        EXPECT_FALSE(Bold(1, 1));  // not edited, not sent: as it was read
        EXPECT_FALSE(Window->Canal()->ComPort().Connected());
    }
}

}  // namespace
