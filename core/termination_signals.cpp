/*
 * The handler and the notifier meet only in g_pipe, which the whole process shares: onSignal()
 * writes a byte, the event loop sees the read end become readable, and drain() empties it and
 * emits. The first instance creates the pipe; if that fails, no handler is installed.
 */
#include "core/termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvant {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write() may be called in a signal handler. A full pipe can lose the byte, since those
    // already waiting wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : TerminationSignals({SIGINT, SIGTERM}, parent)
{
}

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers, QObject* parent)
    : QObject(parent)
{
    // The pipe outlives every instance: a signal may still be on its way when one ends.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        if (::sigaction(number, &action, nullptr) == 0)
            m_numbers.push_back(number);
    }
}

TerminationSignals::~TerminationSignals()
{
    for (const int number : m_numbers)
        std::signal(number, SIG_DFL);
}

void TerminationSignals::drain()
{
    char buffer[16];
    // Signals that pile up before the loop runs merge into one emission; O_NONBLOCK ends the loop.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit terminationRequested();
}

} // namespace orvant
