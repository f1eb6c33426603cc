#include "core/ThreadStringList.h"

#include <utility>

namespace kestova {

EStringListError::EStringListError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")"), index_(index)
{
}

TThreadStringList::~TThreadStringList()
{
    std::lock_guard guard(lock_);
    lines_.clear();
}

std::vector<std::string>& TThreadStringList::LockList()
{
    lock_.lock();
    return lines_;
}

void TThreadStringList::UnlockList()
{
    lock_.unlock();
}

// Valid indexes are 0..limit-1; called with the lock held.
void TThreadStringList::CheckIndex(int Index, std::size_t limit) const
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= limit)
        throw EStringListError(Index);
}

int TThreadStringList::Add(std::string S)
{
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(S));
    return static_cast<int>(lines_.size()) - 1;
}

void TThreadStringList::Insert(int Index, std::string S)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, lines_.size() + 1);
    lines_.insert(lines_.begin() + Index, std::move(S));
}

void TThreadStringList::Delete(int Index)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, lines_.size());
    lines_.erase(lines_.begin() + Index);
}

void TThreadStringList::Clear()
{
    std::lock_guard guard(lock_);
    lines_.clear();
}

int TThreadStringList::Count() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(lines_.size());
}

std::string TThreadStringList::Get(int Index) const
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, lines_.size());
    return lines_[static_cast<std::size_t>(Index)];
}

void TThreadStringList::Put(int Index, std::string S)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, lines_.size());
    lines_[static_cast<std::size_t>(Index)] = std::move(S);
}

} // namespace kestova
