// Administrator and access checks of the tool set.
//
// ALisadmin asks whether the process token holds an administrators group. Its groups are mapped to
// bits by ALgroupbits; only groups that are enabled and not deny-only count, and only two kinds of
// identifier give the administrators bit AL_GROUP_ADMINISTRATORS: the built-in administrators group
// S-1-5-32-544, and a domain or machine identifier S-1-5-21-a-b-c-<rid> whose account rid is 500
// (administrator) or 512 (domain administrators). Every other identifier is mapped by its last
// sub-authority alone (table in al_admin.cpp), so a domain part that happens to hold 500, 512 or
// 544 never makes a group an administrators group.
//
// ALcheckacl asks the host product's access-control library (include/qvfwsecapi.h) whether the
// user holds the access bit AL_ACL_ACCESS_BIT for the role AL_ACL_ROLE, on installations whose
// "XQ InstallType" has one of the bits AL_INSTALLTYPE_ACL_BITS.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AL_GROUP_ADMINISTRATORS 0x100u
#define AL_SE_GROUP_ENABLED 0x4u
#define AL_SE_GROUP_USE_FOR_DENY_ONLY 0x10u
#define AL_SID_SUBAUTHORITY_MAX 15 /* a valid identifier has 1 to 15 sub-authorities */
#define AL_TOKEN_GROUPS_FIRST 16   /* groups asked for at first; more when the token has more */
#define AL_ACL_ROLE "qvopmgr"
#define AL_ACL_ACCESS_BIT 8u
#define AL_INSTALLTYPE_ACL_BITS 0xE000u /* bits 13 to 15 */

// One group of a token: its identifier in text form ("S-1-5-32-544") and its attributes.
typedef struct ALGROUP {
    const char* sid;
    uint32_t attributes;
} ALGROUP;

// The bits of the groups combined; an identifier that is not valid text is passed over.
QV_EXPORT uint32_t ALgroupbits(const ALGROUP* groups, size_t count);
// 0 when the process token holds an administrators group, 1 otherwise (also when it cannot be read).
QV_EXPORT int ALisadmin(void);
// 0 when the role's access mask has AL_ACL_ACCESS_BIT, 1 when not, -1 when the check cannot be made
// (install type, library or entry point missing, a call failing); no message, no last-error record.
QV_EXPORT int ALcheckacl(void);

#ifdef __cplusplus
}
#endif
