#pragma once

#include <QByteArray>
#include <QList>
#include <expected>

namespace quillory {

// Runs one program to its end and hands back its standard output; its standard error is read and dropped.
// Safe to call from any thread, with or without an event loop.
class ChildProcess final {
public:
    enum class Failure { pipeUnavailable, spawnFailed };

    // The program at that path, with those arguments after its own name, in this process's environment.
    static std::expected<QByteArray, Failure> run(const QByteArray& program,
                                                  const QList<QByteArray>& arguments);
};

} // namespace quillory
