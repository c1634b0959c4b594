// The secondary data stores of an analysis result, through the mart service client LUMVW_MART_9000
// (library LUM_I_9000): data marts in a relational database and the lists that offer their targets
// (CQDEIDatamart), Essbase cubes (CQDEIEssbase), PowerCubes (CQDEIPowerCube), XML marts
// (CQDEIXmlMart), and the head information of a cross-tabulated result with the text cut to the
// server's lengths (CQDEIBasemart).
//
// Calls follow the convention of getinfo.h: the client handle and the session's message buffer
// first, 1 on success, 0 after registering the server's message. A database kind, switch, mode or
// time kind outside a method's list, an item count the text lists do not cover and a head text too
// long for its field are refused with 0 before anything is sent, nothing registered. List outputs
// are emptied first and again after a failure; the MFC overloads write their outputs only on 1.
//
// Head information: `heads` holds one pointer per head to a LUMCArray<unsigned int, unsigned int>
// of that head's values, `flags` one flag per row; both null or empty means none. The MFC head
// array (CPtrArray) is converted as the outer array only: its elements must point to engine arrays.
//
// Secrets: the data-mart user id and password (cut to 30 characters) and the Essbase password travel
// in the clear inside the request blocks, as the mart service takes them; no trace shows them.
//
// The classes hold no state; assignment copies nothing. Widths: the Windows `long` of the mart
// service's numbers is int32_t.
#pragma once

#include <cstdint>

#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_array.h"
#include "mfc_string.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

using LumcHeadArray = LUMCArray<void*, void*>;
using LumcFlagArray = LUMCArray<unsigned int, unsigned int>;
using LumcNameArray = LUMCArray<LUMCString, const LUMCString&>;
using LumcValueArray = LUMCArray<unsigned long, unsigned long>;

class QV_EXPORT CQDEIBasemart {
public:
    CQDEIBasemart& operator=(const CQDEIBasemart&) { return *this; }

    // Builds the MartHeadInfo block (clients/lumvw_mart.h) into *result: H heads and R rows, each row
    // its flag then one value per head: 0 for flag 0, else element c of each head's list, where c
    // advances after every flag-1 row (a head list too short gives 0). Null arrays count as empty.
    // 1; 0 with *result null when the block's size overflows or cannot be allocated. The block is
    // freed with FreeHeadInfo_mart.
    int CreateHeadInfo_mart(LumcHeadArray* heads, LumcFlagArray* flags, void** result);
    int CreateHeadInfo_mart(CPtrArray* heads, CUIntArray* flags, void** result);
    // Frees a block of CreateHeadInfo_mart (null: nothing). Always 1.
    int FreeHeadInfo_mart(void* block);
    // *target = source when it has at most `maximum` bytes, else its longest beginning within
    // `maximum` bytes that does not split a double-byte character of the ANSI code page.
    void MartStrmbCopy(const LUMCString& source, LUMCString* target, int maximum);
};

class QV_EXPORT CQDEIDatamart {
public:
    CQDEIDatamart& operator=(const CQDEIDatamart&) { return *this; }

    // The lists of the data-mart targets. Database kinds: 0 and 1 for the databases and database
    // spaces; 0, 1 and 4 for the mart schemas; 0, 1, 4 and 5 for the schemas and tables.
    // GetInfDatabaseEx appends each entry's value as the server gives it, so names and values stay
    // parallel.
    int GetInfDatabaseEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, LumcNameArray* names,
                         LumcValueArray* values);
    int GetInfDatabaseEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, CStringArray* names,
                         CDWordArray* values);
    int GetInfDBSpaceEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const LUMCString& databaseName,
                        LumcNameArray* names);
    int GetInfDBSpaceEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const CString& databaseName,
                        CStringArray* names);
    int GetInfSchemaEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const LUMCString& databaseName,
                       LumcNameArray* names);
    int GetInfSchemaEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const CString& databaseName,
                       CStringArray* names);
    int GetInfMartSchema(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const LUMCString& databaseName,
                         LumcNameArray* names);
    int GetInfMartSchema(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const CString& databaseName,
                         CStringArray* names);
    int GetInfTableEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const LUMCString& databaseName,
                      const LUMCString& schemaName, LumcNameArray* names);
    int GetInfTableEx(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind, const CString& databaseName,
                      const CString& schemaName, CStringArray* names);

    // The third creation form sends nothing and gives 0 without a message.
    int CreateDatamartV30L20(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                             const LUMCString& databaseName, const LUMCString& name2, const LUMCString& name3,
                             int32_t value1, const LUMCString& schemaName, const LUMCString& martName,
                             const LUMCString& sourceSchema, const LUMCString& selectText, int32_t switch1,
                             int32_t switch2, int32_t switch3, int32_t switch4, const LUMCString& name7,
                             int32_t creationMode, int32_t keyId, const LUMCString& resultSchema,
                             const LUMCString& resultTable, LumcHeadArray* heads, LumcFlagArray* flags,
                             const LUMCString& userId, const LUMCString& password);
    // Creates a data mart and polls until the server has built it. With switch 1 not 0 the dictionary
    // exclusion (1; for V60L10 1 or 2 by switch 5) is taken first and released on every path after.
    // Database kinds 0, 1, 4, 5; switch 1 0, 1 or 9; the other switches 0 or 1; creation modes 0 to 5
    // (V40L10: 0 or 1).
    int CreateDatamartV40L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                             const LUMCString& databaseName, const LUMCString& name2, const LUMCString& name3,
                             int32_t value1, const LUMCString& schemaName, const LUMCString& martName,
                             const LUMCString& sourceSchema, const LUMCString& selectText, int32_t switch1,
                             int32_t switch2, int32_t switch3, int32_t switch4, const LUMCString& name7,
                             int32_t creationMode, int32_t switch5, int32_t keyId, const LUMCString& resultSchema,
                             const LUMCString& resultTable, LumcHeadArray* heads, LumcFlagArray* flags,
                             const LUMCString& userId, const LUMCString& password);
    int CreateDatamartV40L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                             const CString& databaseName, const CString& name2, const CString& name3, int32_t value1,
                             const CString& schemaName, const CString& martName, const CString& sourceSchema,
                             const CString& selectText, int32_t switch1, int32_t switch2, int32_t switch3,
                             int32_t switch4, const CString& name7, int32_t creationMode, int32_t switch5,
                             int32_t keyId, const CString& resultSchema, const CString& resultTable, CPtrArray* heads,
                             CUIntArray* flags, const CString& userId, const CString& password);
    int CreateDatamartV60L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                             const LUMCString& databaseName, const LUMCString& name2, const LUMCString& name3,
                             int32_t value1, const LUMCString& schemaName, const LUMCString& martName,
                             const LUMCString& sourceSchema, const LUMCString& selectText, int32_t switch1,
                             int32_t switch2, int32_t switch3, int32_t switch4, const LUMCString& name7,
                             int32_t creationMode, int32_t switch5, int32_t switch6, int32_t keyId,
                             const LUMCString& resultSchema, const LUMCString& resultTable, LumcHeadArray* heads,
                             LumcFlagArray* flags, const LUMCString& userId, const LUMCString& password);
    int CreateDatamartV60L10(void* cv, CQDEDRegisterMessage* messages, int32_t databaseKind,
                             const CString& databaseName, const CString& name2, const CString& name3, int32_t value1,
                             const CString& schemaName, const CString& martName, const CString& sourceSchema,
                             const CString& selectText, int32_t switch1, int32_t switch2, int32_t switch3,
                             int32_t switch4, const CString& name7, int32_t creationMode, int32_t switch5,
                             int32_t switch6, int32_t keyId, const CString& resultSchema, const CString& resultTable,
                             CPtrArray* heads, CUIntArray* flags, const CString& userId, const CString& password);
};

class QV_EXPORT CQDEIEssbase {
public:
    CQDEIEssbase& operator=(const CQDEIEssbase&) { return *this; }

    int LoginEssbase(void* cv, CQDEDRegisterMessage* messages, const char* server, const char* userName,
                     const char* password);
    int LogoutEssbase(void* cv, CQDEDRegisterMessage* messages);
    int GetEssbaseAppList(void* cv, CQDEDRegisterMessage* messages, LumcNameArray* applications);
    int GetEssbaseAppList(void* cv, CQDEDRegisterMessage* messages, CStringArray* applications);
    int GetEssbaseDbsList(void* cv, CQDEDRegisterMessage* messages, const char* application, LumcNameArray* databases);
    int GetEssbaseDbsList(void* cv, CQDEDRegisterMessage* messages, const char* application, CStringArray* databases);
    // The option travels unchanged.
    int CreateEssbaseCube(void* cv, CQDEDRegisterMessage* messages, const char* application, const char* database,
                          int32_t option, const char* directory, int32_t keyId, const char* resultSchema,
                          const char* resultTable);
    // The option word comes from the cube kind (0 3, 1 7, 2 4, 4 1, 8 0x10, 16 0x20, 32 5, else 0),
    // with 8 added when extraSwitch is not 0. Head item i carries firstTexts[i] (under 20 characters)
    // and secondTexts[i] (under 68). `unused` takes no part in the request.
    int CreateEssbaseCube2(void* cv, CQDEDRegisterMessage* messages, const char* application, const char* database,
                           int32_t unused, int32_t cubeKind, int extraSwitch, const char* directory, int32_t keyId,
                           const char* resultSchema, const char* resultTable, LumcHeadArray* heads,
                           LumcFlagArray* flags, int32_t headItemCount, const LumcNameArray& firstTexts,
                           const LumcNameArray& secondTexts);
    int CreateEssbaseCube2(void* cv, CQDEDRegisterMessage* messages, const char* application, const char* database,
                           int32_t unused, int32_t cubeKind, int extraSwitch, const char* directory, int32_t keyId,
                           const char* resultSchema, const char* resultTable, CPtrArray* heads, CUIntArray* flags,
                           int32_t headItemCount, const CStringArray& firstTexts, const CStringArray& secondTexts);
};

class QV_EXPORT CQDEIPowerCube {
public:
    CQDEIPowerCube& operator=(const CQDEIPowerCube&) { return *this; }

    // Send nothing and give 1.
    int LoginPowerCube(void* cv, CQDEDRegisterMessage* messages, const char* text1, const char* text2,
                       const char* text3);
    int LogoutPowerCube(void* cv, CQDEDRegisterMessage* messages);
    // Time kinds 1 to 4. The cube name travels cut to 127 characters, the directories to 1023, the
    // time format to 128; the drill-through name is the cut cube name when the switch is not 0.
    int CreatePowerCube(void* cv, CQDEDRegisterMessage* messages, LUMCString cubeName, int32_t timeKind,
                        LUMCString outputDirectory, LUMCString workDirectory, LUMCString resultSchema,
                        LUMCString resultTable, int32_t timeColumn, LUMCString timeFormat, int drillThrough,
                        int32_t value);
    int CreatePowerCube(void* cv, CQDEDRegisterMessage* messages, CString cubeName, int32_t timeKind,
                        CString outputDirectory, CString workDirectory, CString resultSchema, CString resultTable,
                        int32_t timeColumn, CString timeFormat, int drillThrough, int32_t value);
};

class QV_EXPORT CQDEIXmlMart {
public:
    CQDEIXmlMart& operator=(const CQDEIXmlMart&) { return *this; }

    // Every value is mapped (none is refused); the three `unused` words take no part in the request.
    int CreateXMLMart(void* cv, CQDEDRegisterMessage* messages, int32_t additionalInfoKind,
                      LUMCString additionalElement, LUMCString additionalContents, LUMCString sourceSchema,
                      LUMCString selectText, int32_t unused1, int32_t keyId, LUMCString resultSchema,
                      LUMCString resultTable, LumcHeadArray* heads, LumcFlagArray* flags, LUMCString rootElement,
                      int32_t xmlKind, LUMCString recordElement, int32_t creationOption, int32_t unused2,
                      int32_t unused3, int32_t codeType, LUMCString directorName, LUMCString executionDirectory,
                      LUMCString outputDirectory, LUMCString resourceFile, int32_t osKind);
    int CreateXMLMart(void* cv, CQDEDRegisterMessage* messages, int32_t additionalInfoKind, CString additionalElement,
                      CString additionalContents, CString sourceSchema, CString selectText, int32_t unused1,
                      int32_t keyId, CString resultSchema, CString resultTable, CPtrArray* heads, CUIntArray* flags,
                      CString rootElement, int32_t xmlKind, CString recordElement, int32_t creationOption,
                      int32_t unused2, int32_t unused3, int32_t codeType, CString directorName,
                      CString executionDirectory, CString outputDirectory, CString resourceFile, int32_t osKind);
};
