#pragma once

// Module values that an operation asks for at several of its steps, with nothing written between
// that changes them, read once: while a KeptReads::Scope lives, a Get on its thread reads the
// first time and hands the kept answer out after that, until the owner forgets it (it wrote what
// the answer depends on) or the scope ends. Another thread meanwhile, and every call outside a
// scope, reads. One scope keeps at a time; one made while another lives leaves the keeping to
// that one, so only the keeping thread ever touches a kept answer.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

class KeptReads {
public:
    // One kept answer, held beside its owner's other fields.
    template <class T>
    class Value {
        friend class KeptReads;
        std::optional<T> kept;
        uint64_t scope = 0;
    };

    class Scope {
    public:
        explicit Scope(KeptReads& reads) : reads_(reads)
        {
            std::thread::id nobody;
            keeps_ = reads_.keeper_.compare_exchange_strong(nobody, std::this_thread::get_id());
            // What an earlier scope kept is not this one's.
            if (keeps_)
                ++reads_.scope_;
        }
        ~Scope()
        {
            if (keeps_)
                reads_.keeper_.store(std::thread::id());
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KeptReads& reads_;
        bool keeps_ = false;
    };

    // `read()`, or the answer kept in `value` by this thread's scope.
    template <class T, class Read>
    T Get(Value<T>& value, Read&& read)
    {
        if (!KeepsHere())
            return std::forward<Read>(read)();
        if (!value.kept || value.scope != scope_) {
            value.kept = std::forward<Read>(read)();
            value.scope = scope_;
        }
        return *value.kept;
    }

    // An answer read on the way to another (in the same round): kept as Get would keep it.
    template <class T>
    void Keep(Value<T>& value, const T& answer)
    {
        if (!KeepsHere())
            return;
        value.kept = answer;
        value.scope = scope_;
    }

    // What `value` answers was written: this thread's scope reads it again.
    template <class T>
    void Forget(Value<T>& value)
    {
        if (KeepsHere())
            value.kept.reset();
    }

private:
    bool KeepsHere() const { return keeper_.load() == std::this_thread::get_id(); }

    std::atomic<std::thread::id> keeper_{};
    // Counts the scopes that kept; read and written by the keeping thread only.
    uint64_t scope_ = 0;
};
