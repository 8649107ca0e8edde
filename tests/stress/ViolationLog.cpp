/*
 * Counts each fault under one mutex and keeps the texts of the first kKept, so Count can exceed
 * the size of Kept's copy.
 */
#include "ViolationLog.h"

void CViolationLog::Add(const std::string& where, const std::string& what)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_count;
    if (m_kept.size() < kKept)
        m_kept.push_back(where + ": " + what);
}

unsigned long CViolationLog::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

std::vector<std::string> CViolationLog::Kept() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kept;
}
