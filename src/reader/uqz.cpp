#include "uqz.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t readLe32(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
           static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

// The front of the mapped file, copied out in growing pieces. Reads of the mapping go through
// copyOut so that a file cut short underneath ends the index instead of the process, and only as
// much is copied as the index needs.
class IndexWindow {
public:
    explicit IndexWindow(const platform::MappedFile &file) : m_file(file) {}

    // Makes [0, upto) available; false when upto lies past the file or the pages are gone.
    bool cover(size_t upto) {
        if (upto <= m_bytes.size()) return true;
        if (upto > m_file.size()) return false;
        // Doubling keeps the copying linear however long the first name turns out to be.
        const size_t want =
            std::min(m_file.size(), std::max({upto, m_bytes.size() * 2, size_t{4096}}));
        const size_t old = m_bytes.size();
        m_bytes.resize(want);
        if (!m_file.copyOut(old, want - old, m_bytes.data() + old)) {
            m_bytes.resize(old);
            return false;
        }
        return true;
    }

    // The position of the first NUL at or after pos and before end, or npos.
    size_t findNul(size_t pos, size_t end) {
        for (;;) {
            const size_t have = std::min(m_bytes.size(), end);
            if (pos < have) {
                const void *hit = std::memchr(m_bytes.data() + pos, 0, have - pos);
                if (hit)
                    return static_cast<size_t>(static_cast<const char *>(hit) - m_bytes.data());
                pos = have;
            }
            if (have >= end || !cover(m_bytes.size() + 1)) return std::string::npos;
        }
    }

    const char *at(size_t pos) const { return m_bytes.data() + pos; }

private:
    const platform::MappedFile &m_file;
    std::string m_bytes;
};

struct Entry {
    std::string name, description;
    uint32_t offset = 0, size = 0;
    size_t next = 0; // the position just after the entry
};

// Reads the entry at pos if the whole of it lies before end.
bool readEntry(IndexWindow &window, size_t pos, size_t end, Entry &e) {
    const size_t nameEnd = window.findNul(pos, end);
    if (nameEnd == std::string::npos) return false;
    const size_t descEnd = window.findNul(nameEnd + 1, end);
    if (descEnd == std::string::npos) return false;
    const size_t fields = descEnd + 1;
    if (end - fields < 8 || !window.cover(fields + 8)) return false;
    e.name.assign(window.at(pos), nameEnd - pos);
    e.description.assign(window.at(nameEnd + 1), descEnd - nameEnd - 1);
    e.offset = readLe32(window.at(fields));
    e.size = readLe32(window.at(fields + 4));
    e.next = fields + 8;
    return true;
}

} // namespace

FQzClass::~FQzClass() {
    Clear();
}

platform::Status FQzClass::Load() {
    const std::string path = Dir + "qz.dat";
    platform::Status s;
    platform::MappedFile file;
    if (const platform::Status opened = file.open(path); !opened.ok) {
        s.reason = platform::ansiFromNative(opened.reason);
        s.error = path + ": " + s.reason;
        return s;
    }
    if (file.size() == 0) {
        s.reason = "empty: the store holds no index";
        s.error = path + ": " + s.reason;
        return s;
    }
    m_file = std::move(file);
    Clear();
    size_t count = 0;
    if (!readIndex(count)) {
        s.reason = count == 0 ? "the index cannot be read"
                              : "the index is damaged after " + std::to_string(count) +
                                    (count == 1 ? " entry" : " entries");
        s.error = path + ": " + s.reason;
        return s;
    }
    s.ok = true;
    return s;
}

bool FQzClass::readIndex(size_t &count) {
    IndexWindow window(m_file);
    Entry e;
    if (!readEntry(window, 0, m_file.size(), e)) return false;
    // The first entry's data start where the index ends; an end past the file is the file's end.
    const size_t indexEnd = std::min<size_t>(e.offset, m_file.size());
    if (e.next > indexEnd) return false;
    for (;;) {
        // emplace keeps the earlier entry of a name written twice.
        FItems.emplace(std::move(e.name),
                       std::make_unique<FQzItem>(std::move(e.description), e.offset, e.size));
        ++count;
        const size_t pos = e.next;
        if (pos >= indexEnd) return true;
        if (!readEntry(window, pos, indexEnd, e)) return false;
    }
}

void FQzClass::Clear() {
    FItems.clear();
}

const FQzItem *FQzClass::Find(std::string_view name) const {
    const auto it = FItems.find(name);
    return it == FItems.end() ? nullptr : it->second.get();
}

std::string FQzClass::rawData(const FQzItem &item) const {
    // In 64 bits, so that offset + length cannot wrap around into the file.
    const uint64_t end = uint64_t{item.FOffset} + item.FSize;
    if (!m_file.isOpen() || item.FSize == 0 || end > m_file.size()) return {};
    std::string bytes(item.FSize, '\0');
    if (!m_file.copyOut(item.FOffset, item.FSize, bytes.data())) return {};
    return bytes;
}

std::unique_ptr<platform::Picture> FQzClass::GetPicture(const FQzItem &item) const {
    const std::string bytes = rawData(item);
    if (bytes.empty()) return nullptr;
    auto picture = std::make_unique<platform::Picture>();
    if (!picture->loadFromData(bytes, "GIF")) return nullptr;
    return picture;
}
