#pragma once
// Intrusive reference counting for scene-graph objects.
//
// A node starts with a count of zero; the first Ref<T> that takes it holds it. A parent holds
// its children through Ref<T>, so a node lives while it is in the tree or while someone keeps a
// Ref<T> to it. Plain pointers are fine for nodes whose owner keeps them in the tree.
#include <cstddef>
#include <utility>

namespace platform {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void retain() { ++refCount; }
    void release() {
        if (--refCount == 0) delete this;
    }

private:
    int refCount = 0;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr(p) { if (ptr) ptr->retain(); }
    Ref(const Ref& o) : ptr(o.ptr) { if (ptr) ptr->retain(); }
    Ref(Ref&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
    template <class U>
    Ref(const Ref<U>& o) : ptr(o.get()) { if (ptr) ptr->retain(); }
    ~Ref() { if (ptr) ptr->release(); }

    Ref& operator=(Ref o) noexcept {
        std::swap(ptr, o.ptr);
        return *this;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    operator T*() const { return ptr; }

    void reset() { Ref().swap(*this); }
    void swap(Ref& o) noexcept { std::swap(ptr, o.ptr); }

private:
    T* ptr = nullptr;
};

// Builds a T and runs its init(args...); null when init() says no.
template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
    Ref<T> r(new T());
    if (!r->init(std::forward<Args>(args)...)) return nullptr;
    return r;
}

} // namespace platform
