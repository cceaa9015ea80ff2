#pragma once
// Tells whether one heap object was freed: the test binary replaces the global operator delete,
// so ownership rules (who frees a picture) are checked without relying on a crash.

namespace tvtest {

class FreedWatch {
public:
    explicit FreedWatch(const void *object);
    ~FreedWatch();
    bool freed() const;
};

} // namespace tvtest
