#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// What the benchmarks measure besides time.

// Peak resident memory of the process so far.
double peakRssMiB();
// Resident memory now.
double currentRssMiB();
// Bytes the allocator has handed out and not got back (glibc); unlike the
// resident memory it drops when rows are freed.
double heapInUseMiB();

// The offscreen platform unless QT_QPA_PLATFORM says otherwise; call before
// the application object is made.
void useOffscreenByDefault();

// How long the event loop of the calling thread stands still: a 10 ms timer
// notes the longest interval between two of its firings (and from start()
// to the first). With nothing else to do it reads a little over 10 ms; any
// more is time the window could neither paint nor answer input.
class LoopGaps : public QObject
{
public:
    LoopGaps();
    void start();
    // Runs the event loop for `ms` more (so that the interval around the last
    // piece of work is counted), then stops; the longest interval in ms.
    double stopAfter(int ms);

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
