#include "freedwatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<const void *> g_watched{nullptr};
std::atomic<bool> g_freed{false};

void noteFree(void *p) {
    if (p && p == g_watched.load()) g_freed = true;
}

} // namespace

void *operator new(std::size_t n) {
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
    return ::operator new(n);
}
// The nothrow forms too: left to the runtime they would allocate in a way that the free below
// does not match, which the address sanitizer reports as a mismatch.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    return std::malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete[](void *p) noexcept {
    ::operator delete(p);
}
void operator delete(void *p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace tvtest {

FreedWatch::FreedWatch(const void *object) {
    g_freed = false;
    g_watched = object;
}
FreedWatch::~FreedWatch() {
    g_watched = nullptr;
}
bool FreedWatch::freed() const {
    return g_freed.load();
}

} // namespace tvtest
