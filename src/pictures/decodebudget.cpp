/*
 * Sets a memory budget for picture decoding and lets a large decode take one process-wide mutex.
 * The outermost DecodeScope on the current thread holds that mutex until the scope ends; nested
 * scopes leave the thread-local pointer on the outermost one.
 */
#include "pictures/decodebudget.h"

#include <QtGlobal>
#include <algorithm>
#include <unistd.h>

namespace {

thread_local DecodeScope* currentScope = nullptr;

std::mutex& largeDecodes() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

qint64 decodeBudgetBytes() {
    bool given = false;
    const int mib = qEnvironmentVariableIntValue("TAVOREL_DECODE_BUDGET_MB", &given);
    // The variable gives MiB, so 256 gives 268435456 bytes. It is read at every call, unlike the
    // memory-based value, which is computed once.
    if (given && mib > 0)
        return qint64(mib) << 20;
    static const qint64 budget = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        const qint64 memory = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
        // An eighth of physical memory, kept between 64 and 512 MiB: 2 GiB gives 256 MiB, 8 GiB
        // gives 512 MiB, and unknown memory (0) gives 64 MiB.
        return std::clamp<qint64>(memory / 8, qint64(64) << 20, qint64(512) << 20);
    }();
    return budget;
}

DecodeScope::DecodeScope() : outermost_(currentScope == nullptr) {
    if (outermost_)
        currentScope = this;
}

DecodeScope::~DecodeScope() {
    if (outermost_)
        currentScope = nullptr;
}

void DecodeScope::holdLargeDecode() {
    // Without a scope on this thread nothing is locked, and a second call in the same scope does
    // not lock again. The mutex is released when the outermost scope's lock_ is destroyed.
    if (currentScope && !currentScope->lock_.owns_lock())
        currentScope->lock_ = std::unique_lock(largeDecodes());
}
