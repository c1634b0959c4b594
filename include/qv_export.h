// Marks the functions and classes that a deliverable exports; everything else stays hidden.
#pragma once

#define QV_EXPORT __attribute__((visibility("default")))
