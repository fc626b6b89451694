#pragma once

#include <QtGlobal>
#include <mutex>

// The memory a decoded picture may take. A small file can declare a huge picture (a PNG of
// 16384 x 16384 is a few hundred kilobytes and a gigabyte decoded), and the share's workers and the
// prefetch may decode at once: on a board with 2 GB that is the end of it. So one picture may take
// an eighth of the machine's memory, between 64 MiB and 512 MiB (TAVOREL_DECODE_BUDGET_MB sets
// another number of MiB, for tests), and a picture that needs more than a quarter of that is a
// large decode, of which only one runs at a time.
qint64 decodeBudgetBytes();

// Held by each entry point of the decoders for the time of one decode; the decoders' allocation
// (picturedecoding::allocate) takes the large-decode lock through it when the picture is large,
// and the scope gives it back at its end. Scopes nest: only the outermost one of a thread holds.
class DecodeScope {
  public:
    DecodeScope();
    ~DecodeScope();
    DecodeScope(const DecodeScope&) = delete;
    DecodeScope& operator=(const DecodeScope&) = delete;

    // Waits for other large decodes to end; nothing when no scope is open on this thread.
    static void holdLargeDecode();

  private:
    bool outermost_;
    std::unique_lock<std::mutex> lock_;
};
