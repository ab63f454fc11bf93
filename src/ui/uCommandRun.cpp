#include "ui/uCommandRun.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kv {

// The channel's log lines to the sink: on the window's thread at once, from the command's thread
// queued to the window's, so that they arrive in order; none once the runner has gone.
class TCommandRun::TLink : public TLogLines {
public:
    TLink(TCommandRun& Runner, TLogSink Sink) : Runner(&Runner), Sink(std::move(Sink)) {}
    void Add(const std::string& Line) override {
        {
            const std::lock_guard<std::mutex> Guard(Lock);
            if (Runner == nullptr) return;
            if (QThread::currentThread() == Runner->thread()) {
                if (TLogLines* Lines = Sink()) Lines->Add(Line);  // may throw
                return;
            }
        }
        Post([Line](TCommandRun& R) {
            try {
                if (TLogLines* Lines = R.Link->Sink()) Lines->Add(Line);
            } catch (...) {
                // a line the sink cannot take is lost; the command has gone on
            }
        });
    }
    // Runs Fn on the window's thread later, unless the runner has gone by then.
    void Post(std::function<void(TCommandRun&)> Fn) {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (Runner == nullptr) return;
        QMetaObject::invokeMethod(
            Runner, [R = Runner, Fn = std::move(Fn)] { Fn(*R); }, Qt::QueuedConnection);
    }
    // The runner goes: nothing reaches it from now on (what was posted goes with it).
    void Forget() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Runner = nullptr;
    }

private:
    std::mutex Lock;
    TCommandRun* Runner;
    TLogSink Sink;  // called on the window's thread only
};

// A running command and all it works on: the window's channel, handed over for the command's
// time, a device of the command's own over it and a copy of the table's rows. The command's
// thread shares it, so that a command the window cannot wait for still has all it uses.
struct TCommandRun::TState {
    uint64_t Serial = 0;
    std::shared_ptr<TLink> Link;
    std::unique_ptr<TCanal> Canal;  // its port factory keeps the simulator its ports may use
    std::unique_ptr<TDev> Dev;
    std::unique_ptr<TRows> Rows;
    TCommandControl Control;
    TCommandResult Result;  // written by the command's thread before Ended
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;

    void End() {
        const std::lock_guard<std::mutex> Guard(Lock);
        Ended = true;
        Changed.notify_all();
    }
    bool AwaitEnd(int Ms) {
        std::unique_lock<std::mutex> Guard(Lock);
        return Changed.wait_for(Guard, std::chrono::milliseconds(std::max(0, Ms)),
                                [this] { return Ended; });
    }
};

TCommandRun::TCommandRun(std::unique_ptr<TCanal> Canal, TDev& Dev, TRows& Rows, TLogSink LogSink)
    : CanalObj(std::move(Canal)),
      TableDev(Dev),
      TableRows(Rows),
      Link(std::make_shared<TLink>(*this, std::move(LogSink))) {
    CanalObj->Log().Lines = Link.get();
}

TCommandRun::~TCommandRun() {
    Forget();
}

void TCommandRun::Forget() {
    Link->Forget();
}

bool TCommandRun::Start(TJob Job) {
    if (Busy() || !CanalObj) return false;
    auto R = std::make_shared<TState>();
    R->Serial = ++Commands;
    R->Link = Link;
    R->Canal = std::move(CanalObj);
    R->Dev = std::make_unique<TDev>([C = R->Canal.get()](const TBytes& Request, TBytes& Answer) {
        return C->Exchange(Request, Answer);
    });
    R->Dev->CopyData(TableDev);
    // The command works on its own copy of the rows; the table shows the window's meanwhile.
    R->Rows = std::make_unique<TRows>(*R->Dev);
    R->Rows->Rows = TableRows.Rows;
    R->Control.Progress = [L = Link, Serial = R->Serial](const std::string& Step) {
        L->Post([Serial, Text = QString::fromStdString(Step)](TCommandRun& Runner) {
            const TState* Now = Runner.Current.get();
            if (Now != nullptr && Now->Serial == Serial && !Now->Control.Cancel)
                emit Runner.Progress(Text);
        });
    };
    Current = R;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Worker = std::thread([R, Job = std::move(Job)] {
        try {
            R->Result = Job(*R->Dev, *R->Rows, *R->Canal, R->Control);
        } catch (...) {
            R->Result = TCommandResult{};
            R->Result.Status = ResultText(kvr::Exception, {});
        }
        R->End();
        R->Link->Post([Serial = R->Serial](TCommandRun& Runner) { Runner.End(Serial); });
    });
    return true;
}

void TCommandRun::End(uint64_t Serial) {
    if (!Current || Current->Serial != Serial || !Worker.joinable()) return;
    Worker.join();
    const std::shared_ptr<TState> R = std::move(Current);
    CanalObj = std::move(R->Canal);
    // The device as the command left it; the rows only when it filled them.
    TableDev.CopyData(*R->Dev);
    const TCommandResult Result = std::move(R->Result);
    if (Result.TableFilled) TableRows.Rows = R->Rows->Rows;
    QApplication::restoreOverrideCursor();
    emit Finished(Result);
}

void TCommandRun::Cancel() {
    if (Current) Current->Control.Cancel = true;
}

void TCommandRun::Wait(int Ms) {
    if (!Current) return;
    Current->Control.Cancel = true;
    if (Current->AwaitEnd(Ms)) {
        End(Current->Serial);
        return;
    }
    // The command is stuck in the system (a port that does not return): it keeps what it works
    // on, the channel included, and ends on its own; the window no longer waits for it.
    Worker.detach();
    Current.reset();
    QApplication::restoreOverrideCursor();
}

}  // namespace kv
