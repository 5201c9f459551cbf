#pragma once

#include <QString>

#include <future>
#include <memory>
#include <system_error>

// The shared documents folder of the computer (Windows: the Public Documents
// known folder; elsewhere the user's documents folder), without a trailing separator.
QString PublicDocumentsFolder();

// Where the card template database lives unless the operator chose another file.
QString DefaultDatabasePath();

// Gives the heap's free memory back to the system, after a large structure was freed; the C library
// keeps it otherwise (glibc), or does so by itself (elsewhere).
void ReturnFreeMemory();

// From now on, memory freed at the top of any thread's heap goes back to the system beyond a few MB,
// and blocks of 16 MB or more get memory of their own; small blocks freed join the free memory at
// once, so that it can go back. glibc's own thresholds grow to 32 and 64 MB
// once such a block is freed, and malloc_trim does not reach the top of other threads' heaps.
void ReturnFreeMemorySoon();

// Frees the object on a thread of its own once the free before it (an invalid future for none) has
// ended, then gives the heap's free memory back: the caller never waits for a free, which for a
// large structure can take longer than making the next one.
template <class T> std::future<void> FreeAside(std::unique_ptr<T> object, std::future<void> before)
{
    try {
        return std::async(std::launch::async,
                          [object = std::move(object), before = std::move(before)]() mutable {
                              if (before.valid())
                                  before.wait();
                              object.reset();
                              ReturnFreeMemory();
                          });
    } catch (const std::system_error &) {
        // No thread to be had: the object went with the task, freed here.
        ReturnFreeMemory();
        return {};
    }
}
