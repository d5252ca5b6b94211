/*
 * Passes values between threads through one Shared block that every Sender and Receiver handle
 * co-owns. The handles keep the two counts in it, and a count reaching zero is how the other side
 * learns of the disconnect. All access to the queue and counts goes through the one mutex. The one
 * condition variable serves both directions, so each change wakes all waiters and they recheck
 * their own condition.
 */
#pragma once
// A channel between threads: mutex + condition variable, with disconnect. Receivers poll
// without blocking (try_recv) or wait with a time limit; senders see when every receiver
// has gone and receivers see when every sender has gone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vz {

template <class T>
class Channel {
public:
    enum class Status { Ok, Empty, Disconnected, Full, Timeout };

    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<T> queue;
        std::size_t capacity = 0;  // 0: unbounded
        int senders = 0;
        int receivers = 0;
    };

    class Sender {
    public:
        Sender() = default;
        explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) { attach(); }
        Sender(const Sender& o) : s_(o.s_) { attach(); }
        // A move carries the count over with the pointer: the source is left null, so its
        // destructor lowers nothing.
        Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
        // Taking the argument by value covers copy and move; the old handle ends up in o and is
        // released when o is destroyed.
        Sender& operator=(Sender o) { std::swap(s_, o.s_); return *this; }
        ~Sender() { reset(); }

        // The wake-up after lowering the count lets a receiver blocked in recv_for notice that the
        // last sender has gone.
        void reset() {
            if (!s_) return;
            { std::lock_guard l(s_->mutex); --s_->senders; }
            s_->cv.notify_all();
            s_.reset();
        }
        explicit operator bool() const { return static_cast<bool>(s_); }

        // Sends at once (unbounded) or waits up to `limit` for room (bounded).
        Status send(T value, std::chrono::steady_clock::duration limit = std::chrono::hours(24 * 365)) {
            if (!s_) return Status::Disconnected;
            std::unique_lock l(s_->mutex);
            if (s_->receivers == 0) return Status::Disconnected;
            if (s_->capacity != 0) {
                // With a zero limit this tests the condition once and returns, so a full queue
                // gives Timeout immediately.
                bool room = s_->cv.wait_for(l, limit, [&] {
                    return s_->queue.size() < s_->capacity || s_->receivers == 0;
                });
                // Tested before room, because the wait also ends successfully when the last
                // receiver leaves.
                if (s_->receivers == 0) return Status::Disconnected;
                if (!room) return Status::Timeout;
            }
            s_->queue.push_back(std::move(value));
            l.unlock();
            s_->cv.notify_all();
            return Status::Ok;
        }

    private:
        void attach() {
            if (!s_) return;
            std::lock_guard l(s_->mutex);
            ++s_->senders;
        }
        std::shared_ptr<Shared> s_;
    };

    class Receiver {
    public:
        Receiver() = default;
        // Unlike the Sender constructor, this one needs a non-null pointer, since it locks
        // straight away.
        explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {
            std::lock_guard l(s_->mutex);
            ++s_->receivers;
        }
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
        Receiver& operator=(Receiver&& o) noexcept { reset(); s_ = std::move(o.s_); return *this; }
        ~Receiver() { reset(); }

        // Wakes senders waiting for room, which then return Disconnected. Safe to repeat, as the
        // pointer is null after the first call.
        void reset() {
            if (!s_) return;
            { std::lock_guard l(s_->mutex); --s_->receivers; }
            s_->cv.notify_all();
            s_.reset();
        }
        explicit operator bool() const { return static_cast<bool>(s_); }

        // A value when one is waiting; otherwise why not (Empty or Disconnected).
        Status try_recv(T& out) {
            if (!s_) return Status::Disconnected;
            std::lock_guard l(s_->mutex);
            // The queue is looked at before the sender count, so values sent before the last
            // sender left are still delivered.
            if (!s_->queue.empty()) {
                out = std::move(s_->queue.front());
                s_->queue.pop_front();
                s_->cv.notify_all();
                return Status::Ok;
            }
            return s_->senders == 0 ? Status::Disconnected : Status::Empty;
        }
        // Needs a default-constructible T, and does not tell an empty channel from a disconnected
        // one.
        std::optional<T> try_recv() {
            T v;
            if (try_recv(v) == Status::Ok) return std::optional<T>(std::move(v));
            return std::nullopt;
        }

        // Waits for a value, the last sender's departure or the time limit, whichever comes first.
        Status recv_for(T& out, std::chrono::steady_clock::duration limit) {
            if (!s_) return Status::Disconnected;
            std::unique_lock l(s_->mutex);
            bool got = s_->cv.wait_for(l, limit, [&] { return !s_->queue.empty() || s_->senders == 0; });
            if (!s_->queue.empty()) {
                out = std::move(s_->queue.front());
                s_->queue.pop_front();
                l.unlock();
                s_->cv.notify_all();
                return Status::Ok;
            }
            // With the queue empty, a satisfied wait can only mean that no sender is left.
            return got ? Status::Disconnected : Status::Timeout;
        }

    private:
        std::shared_ptr<Shared> s_;
    };

    // A new channel; capacity 0 means unbounded.
    static std::pair<Sender, Receiver> make(std::size_t capacity = 0) {
        auto s = std::make_shared<Shared>();
        s->capacity = capacity;
        // Both handles are counted before the pair is returned, so neither side starts out looking
        // disconnected.
        Receiver r(s);
        Sender t(s);
        return {std::move(t), std::move(r)};
    }
};

}  // namespace vz
