#pragma once

#include <QString>

// The shared documents folder of the computer (Windows: the Public Documents
// known folder; elsewhere the user's documents folder), without a trailing separator.
QString PublicDocumentsFolder();

// Where the card template database lives unless the operator chose another file.
QString DefaultDatabasePath();

// Gives the heap's free memory back to the system, after a large structure was freed; the C library
// keeps it otherwise (glibc), or does so by itself (elsewhere).
void ReturnFreeMemory();
