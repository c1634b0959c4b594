// Run-parameter checks shared by the in-memory and the bucketed aggregation runs.
//
// Every check sets its catalogue message and trace line and returns its code at the first
// failure. Argument numbers in 05100-05102 are those of QevaExecuteAnalyze: 1 handle, 2 CharCode,
// 3 InFileType, 4 in_file, 5 OutFileType, 6 out_file, 7 Gcondition, 8 Rcondition, 9 Gstring,
// 10 RootTagName. Text values compare exactly ("UTF-8", not "utf-8").
#pragma once

#include <stdint.h>

#include "anasrc/ttlContext.h"

#ifdef __cplusplus
extern "C" {
#endif

// Character code, file types, expressions, Gstring and RootTagName; in_file and out_file are
// not looked at. 0; -6, -8, -4, -63, -64, -10, -15.
int iCheckParameters(const char* CharCode, const char* InFileType, const char* in_file, const char* OutFileType,
                     const char* out_file, const char* Gcondition, const char* Rcondition, const char* Gstring,
                     const char* RootTagName, const char* errorString, int32_t* charCode, int32_t* inputType,
                     int32_t* outputType, AnalyzeContext* context);
// Parses and checks the input list (',' or ';' separated; in a ';' list the first entry is the
// schema; NULL and "" mean standard input). 0 with *list set (owned by the caller); -4, -7, -21, -3.
int iCheckInfiles(int32_t inputType, const char* in_file, AnalyzeInFileList** list, AnalyzeContext* context);
// Checks out_file (NULL = standard output) against the rules and the inputs. 0; -9, -21.
int iCheckOutfile(const AnalyzeInFileList* list, const char* out_file, AnalyzeContext* context);
// A bucketed run reads its input twice: standard input is refused (05145, -4).
int iCheckParametersDH(const AnalyzeInFileList* list, AnalyzeContext* context);
// Checks a work folder and makes the prefix of its bucket files (owned by the caller). 0; -2, -65, -3.
int iCheckWorkFolder(const char* folder, char** prefix, AnalyzeContext* context);
// Releases the run parameters and clears them.
void iFreeParameters(AnalyzeContext* context);
// Frees a list made by iCheckInfiles; *list becomes NULL.
void iFreeInFileList(AnalyzeInFileList** list);

// The steps both runs take before reading any input: clear the run state and figures, check the
// parameters, store them, check the input list, (bucketed != 0) refuse standard input, check the
// output file. 0 or the first failing code, with its message and trace lines.
int ttlRunChecks(AnalyzeContext* context, const char* CharCode, const char* InFileType, const char* in_file,
                 const char* OutFileType, const char* out_file, const char* Gcondition, const char* Rcondition,
                 const char* Gstring, const char* RootTagName, const char* errorString, int32_t bucketed);

#ifdef __cplusplus
}
#endif
