// The faults a stress run found: all of them counted, the first few kept
// with what was going on.
#pragma once
#include <mutex>
#include <string>
#include <vector>

class CViolationLog {
public:
    void Add(const std::string& where, const std::string& what);
    unsigned long Count() const;
    std::vector<std::string> Kept() const;

    static constexpr size_t kKept = 40;

private:
    mutable std::mutex m_lock;
    unsigned long m_count = 0;
    std::vector<std::string> m_kept;
};
