// A device command run for the main window on a thread of its own: the window's channel handed
// to it for its time, its progress and result brought back to the window's thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "channel/uCanal.h"
#include "commands/uCommands.h"
#include "device/uParams.h"
#include "device/uRows.h"

namespace kv {

// Runs the window's device commands one at a time. It keeps the window's channel between
// commands; a command gets the channel, a device of its own over it and a copy of the table's
// rows, and the window gets them back with the result. The channel's log lines go to LogSink on
// the window's thread, in order, from whichever thread the channel logs on.
class TCommandRun : public QObject {
    Q_OBJECT
public:
    // A device command as it runs on the worker thread: on the channel, a device of its own and a
    // copy of the rows over it; every other input taken before it starts.
    using TJob =
        std::function<TCommandResult(TDev& Dev, TRows& Rows, TCanal& Canal, TCommandControl&)>;
    // Where the channel's log lines go, asked on the window's thread at each line (null: nowhere).
    using TLogSink = std::function<TLogLines*()>;

    // Dev and Rows are the window's table; they outlive this object.
    TCommandRun(std::unique_ptr<TCanal> Canal, TDev& Dev, TRows& Rows, TLogSink LogSink);
    ~TCommandRun() override;  // the window's thread hears no more of a command still running

    // The window's channel; none while a command has it (or kept it, see Wait).
    TCanal* Canal() const { return CanalObj.get(); }
    // A command is running on its own thread.
    bool Busy() const { return Worker.joinable(); }
    // Starts Job with the busy cursor up; false (nothing started) while a command runs or once a
    // command kept the channel.
    bool Start(TJob Job);
    // The running command stops: a wait for the line ends at once.
    void Cancel();
    // Cancels a running command and waits for its end, at most Ms; its result comes as ever. A
    // command that has not ended by then keeps the channel: no command runs after it.
    void Wait(int Ms);
    // Nothing reaches the window's thread from a running command from now on.
    void Forget();

signals:
    // A step of the running command, not cancelled, begins (in the command's words).
    void Progress(const QString& Step);
    // The command has ended: the channel taken back, the table's device as the command left it,
    // the rows copied back when the command filled them, the busy cursor gone.
    void Finished(const TCommandResult& Result);

private:
    class TLink;
    struct TState;
    // Joins the ended worker of command Serial, takes back the channel and tells its result;
    // nothing when that command is not the one running (its end was already taken).
    void End(uint64_t Serial);

    std::unique_ptr<TCanal> CanalObj;  // handed to each command while it runs
    TDev& TableDev;
    TRows& TableRows;
    // What a command's thread may reach of the window's: the log lines and the command's
    // progress and end, posted to the window's thread in order, dropped once this has gone.
    std::shared_ptr<TLink> Link;
    // Everything the running command works on, shared with its thread.
    std::shared_ptr<TState> Current;
    uint64_t Commands = 0;  // the commands started, to tag each one's end
    std::thread Worker;     // the running command
};

}  // namespace kv
