#pragma once
// A line list in which every operation holds one re-entrant lock, so a queue
// can be filled by one component and read by another without either seeing a
// half-done change.

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestova {

// Raised for an index outside the list: "List index out of bounds (N)".
class EStringListError : public std::out_of_range {
public:
    explicit EStringListError(int index);
    int Index() const { return index_; }

private:
    int index_;
};

class TThreadStringList {
public:
    TThreadStringList() = default;
    ~TThreadStringList();
    TThreadStringList(const TThreadStringList&) = delete;
    TThreadStringList& operator=(const TThreadStringList&) = delete;

    // Takes the lock and gives the lines for a longer walk; UnlockList ends it.
    std::vector<std::string>& LockList();
    void UnlockList();

    int Add(std::string S);                 // index of the new line
    void Insert(int Index, std::string S);  // Index == Count appends
    void Delete(int Index);
    void Clear();
    int Count() const;
    std::string Get(int Index) const;       // a copy, usable after the lock is gone
    void Put(int Index, std::string S);

private:
    void CheckIndex(int Index, std::size_t limit) const;

    mutable std::recursive_mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace kestova
