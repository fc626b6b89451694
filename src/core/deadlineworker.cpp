/*
 * Runs calls on a small pool of detached threads and lets the caller wait for each one with a
 * deadline. start queues a call and spawns a thread when no idle one is free. wait returns the
 * result or marks the call given up, and a given-up call's key is refused until that call returns.
 * The object and its threads share one State through shared_ptr, so a thread still inside a call
 * may outlive the worker.
 */
#include "core/deadlineworker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace {
// Given-up calls still running, counted over all workers in the process.
std::atomic<int> stuckCalls{0};
} // namespace

struct DeadlineWorker::Call {
    QString key;
    std::function<void()> fn;
    bool finished = false;
    bool givenUp = false;
    std::exception_ptr error;
};

struct DeadlineWorker::State {
    std::mutex mutex;
    std::condition_variable work;     // a call queued, or the end
    std::condition_variable finished; // some call returned
    std::deque<std::shared_ptr<Call>> queue;
    // A multiset, because two calls with one key started before either timed out can both be given
    // up; each return removes one copy.
    std::multiset<QString> stuckKeys;
    int maxThreads = 1;
    int threads = 0;
    int idle = 0;
    int stuck = 0;
    bool ending = false;
};

DeadlineWorker::DeadlineWorker(int maxThreads) : state_(std::make_shared<State>()) {
    state_->maxThreads = maxThreads < 1 ? 1 : maxThreads;
}

DeadlineWorker::~DeadlineWorker() {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
    state_->queue.clear();
    state_->work.notify_all();
}

std::shared_ptr<DeadlineWorker::Call>
DeadlineWorker::start(const QString& key, std::function<void()> fn, Refusal* refusal) {
    std::lock_guard lock(state_->mutex);
    const auto refuse = [refusal](Refusal why) {
        if (refusal)
            *refusal = why;
        return std::shared_ptr<Call>();
    };
    if (state_->stuckKeys.count(key) > 0)
        return refuse(Refusal::KeyStuck);
    // A thread is added when the idle threads do not outnumber the queued calls. With maxThreads
    // 2, a first call finds idle 0 and queue 0 and spawns. A second, before that thread takes its
    // call, finds idle 1 and queue 1 and spawns again. A third, while both run, finds idle 0,
    // queue 0 and threads 2, and is refused.
    if (state_->idle <= int(state_->queue.size())) {
        if (state_->threads >= state_->maxThreads)
            return refuse(Refusal::AllBusy);
        // The thread owns a share of the state, so that it may outlive this object while stuck.
        std::thread(&DeadlineWorker::serve, state_).detach();
        ++state_->threads;
        // Counted idle at once, before the thread runs, so the next start sees it as free.
        ++state_->idle;
    }
    auto call = std::make_shared<Call>();
    call->key = key;
    call->fn = std::move(fn);
    state_->queue.push_back(call);
    state_->work.notify_one();
    if (refusal)
        *refusal = Refusal::None;
    return call;
}

bool DeadlineWorker::wait(const std::shared_ptr<Call>& call, std::chrono::milliseconds deadline) {
    std::unique_lock lock(state_->mutex);
    if (!state_->finished.wait_for(lock, deadline, [&] { return call->finished; })) {
        // Only the first timeout on a call counts it as stuck, so waiting on it again changes no
        // counter.
        if (!call->givenUp) {
            call->givenUp = true;
            ++state_->stuck;
            ++stuckCalls;
            state_->stuckKeys.insert(call->key);
        }
        return false;
    }
    // An exception the call threw on its thread is rethrown here, once.
    if (call->error)
        std::rethrow_exception(std::exchange(call->error, nullptr));
    return true;
}

int DeadlineWorker::threadCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

int DeadlineWorker::stuckCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->stuck;
}

int DeadlineWorker::stuckInProcess() {
    return stuckCalls.load();
}

void DeadlineWorker::serve(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->work.wait(lock, [&] { return state->ending || !state->queue.empty(); });
        if (state->ending && state->queue.empty())
            break;
        std::shared_ptr<DeadlineWorker::Call> call = state->queue.front();
        state->queue.pop_front();
        --state->idle;
        lock.unlock();
        std::exception_ptr error;
        try {
            call->fn();
        } catch (...) {
            error = std::current_exception();
        }
        // The work is dropped here, on this thread, so that what it holds is freed even when
        // nobody waits for it any more.
        call->fn = nullptr;
        lock.lock();
        call->error = error;
        call->finished = true;
        if (call->givenUp) {
            --state->stuck;
            --stuckCalls;
            state->stuckKeys.erase(state->stuckKeys.find(call->key));
        }
        ++state->idle;
        state->finished.notify_all();
    }
    --state->threads;
    --state->idle;
}
