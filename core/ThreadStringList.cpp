/*
 * Keeps the lines in one vector behind a recursive mutex, with head_ marking how many lines at the
 * front have already been taken. Index-based calls add head_ to each index, so callers only ever
 * see the live lines. Front removals advance head_, and Compact erases the taken prefix, which
 * LockList needs so the vector it returns starts at the first live line. The recursive lock lets
 * Delete and TakeFront call DeleteFront, which locks again, while they already hold the lock.
 */
#include "core/ThreadStringList.h"

#include <algorithm>
#include <iterator>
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
    // The lock stays held after return; each LockList needs a matching UnlockList.
    lock_.lock();
    Compact();
    return lines_;
}

void TThreadStringList::UnlockList()
{
    lock_.unlock();
}

std::span<std::string> TThreadStringList::LockLines()
{
    lock_.lock();
    // Unlike LockList this moves no lines, so the span starts at head_ and becomes invalid once
    // the vector changes.
    return std::span<std::string>(lines_).subspan(head_);
}

// Called with the lock held.
void TThreadStringList::Compact()
{
    if (head_ == 0)
        return;
    // Example: with 5 lines and head_ 3, the 3 taken slots are erased and the 2 live lines move to
    // indexes 0 and 1.
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

// Valid indexes are 0..limit-1; called with the lock held.
void TThreadStringList::CheckIndex(int Index, std::size_t limit) const
{
    // Get, Put and Delete pass Live() as the limit, while Insert passes Live()+1 so that Index ==
    // Count appends.
    if (Index < 0 || static_cast<std::size_t>(Index) >= limit)
        throw EStringListError(Index);
}

int TThreadStringList::Add(std::string S)
{
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(S));
    return static_cast<int>(Live()) - 1;
}

void TThreadStringList::Insert(int Index, std::string S)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, Live() + 1);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(head_) + Index, std::move(S));
}

void TThreadStringList::Delete(int Index)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, Live());
    // Removing the first line only advances head_, which avoids shifting every line behind it.
    if (Index == 0)
        DeleteFront(1);
    else
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(head_) + Index);
}

void TThreadStringList::Clear()
{
    std::lock_guard guard(lock_);
    lines_.clear();
    head_ = 0;
}

int TThreadStringList::Count() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(Live());
}

std::string TThreadStringList::Get(int Index) const
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, Live());
    return lines_[head_ + static_cast<std::size_t>(Index)];
}

void TThreadStringList::Put(int Index, std::string S)
{
    std::lock_guard guard(lock_);
    CheckIndex(Index, Live());
    lines_[head_ + static_cast<std::size_t>(Index)] = std::move(S);
}

void TThreadStringList::AddLines(std::vector<std::string> lines)
{
    std::lock_guard guard(lock_);
    // When the list is empty, head_ is also 0, so the new lines can be swapped in whole without
    // moving each string.
    if (lines_.empty()) {
        lines_.swap(lines);
        return;
    }
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

std::vector<std::string> TThreadStringList::TakeFront(int count)
{
    std::lock_guard guard(lock_);
    // A negative count takes nothing, and a count above Live() takes every live line.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), Live());
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(head_);
    std::vector<std::string> taken(std::make_move_iterator(first), std::make_move_iterator(first + static_cast<std::ptrdiff_t>(n)));
    DeleteFront(static_cast<int>(n));
    return taken;
}

void TThreadStringList::DeleteFront(int count)
{
    std::lock_guard guard(lock_);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), Live());
    // The slots were emptied by the move in TakeFront or still hold text when called directly;
    // either way, each slot's memory is released here.
    for (std::size_t i = head_; i < head_ + n; ++i)
        std::string().swap(lines_[i]);  // its memory goes now, not at the next shift
    head_ += n;
    if (head_ == lines_.size()) {
        lines_.clear();
        head_ = 0;
    } else if (head_ >= Live()) {
        // Each line shifted here stands for at least one taken since the last shift.
        Compact();
    }
}

void TThreadStringList::PutFront(std::vector<std::string> lines)
{
    std::lock_guard guard(lock_);
    // Example: with head_ 3 and 2 lines given, head_ becomes 1 and the lines fill slots 1 and 2,
    // so nothing shifts.
    if (lines.size() <= head_) {
        head_ -= lines.size();
        std::move(lines.begin(), lines.end(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
        return;
    }
    Compact();
    lines_.insert(lines_.begin(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

} // namespace kestova
