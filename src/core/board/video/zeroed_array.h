// A fixed-size array of trivially copyable elements, zero-filled at creation.
// Large arrays come from the allocator's zeroed pages, so memory that is never
// drawn into costs nothing (the renderer's pools are sized for the worst
// batch).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <class T>
class zeroed_array {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    zeroed_array() = default;
    explicit zeroed_array(size_t count)
        : items(static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)))), length(count) {
        if (!items) throw std::bad_alloc();
    }

    T* data() { return items.get(); }
    const T* data() const { return items.get(); }
    size_t size() const { return length; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }

private:
    struct release {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T[], release> items;
    size_t length = 0;
};
