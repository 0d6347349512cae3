#pragma once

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
