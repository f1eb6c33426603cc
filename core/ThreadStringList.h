#pragma once
// A line list in which every operation holds one re-entrant lock, so a queue
// can be filled by one component and read by another without either seeing a
// half-done change.

#include <mutex>
#include <span>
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

    // A queue consumed from its front. Lines leave by moving a head index
    // past them, so taking a line costs the same however many wait behind
    // it; the room is given back once the taken part outgrows the rest.
    void AddLines(std::vector<std::string> lines);  // moved in at the end, in one step
    std::vector<std::string> TakeFront(int count);  // at most count lines, moved out
    void DeleteFront(int count);
    void PutFront(std::vector<std::string> lines);  // given back ahead of the rest, in order
    // Takes the lock like LockList for a walk of such a queue, which LockList
    // would first have to shift to the front; UnlockList ends it. The lines
    // stay valid until the list changes.
    std::span<std::string> LockLines();

private:
    void CheckIndex(int Index, std::size_t limit) const;
    std::size_t Live() const { return lines_.size() - head_; }
    void Compact();

    mutable std::recursive_mutex lock_;
    std::vector<std::string> lines_;
    std::size_t head_ = 0;  // lines_[0, head_) have been taken from the front
};

// LockList for the length of a scope.
class TLockedLines {
public:
    explicit TLockedLines(TThreadStringList& list) : list_(list), lines_(list.LockList()) {}
    ~TLockedLines() { list_.UnlockList(); }
    TLockedLines(const TLockedLines&) = delete;
    TLockedLines& operator=(const TLockedLines&) = delete;
    std::vector<std::string>& Lines() { return lines_; }

private:
    TThreadStringList& list_;
    std::vector<std::string>& lines_;
};

} // namespace kestova
