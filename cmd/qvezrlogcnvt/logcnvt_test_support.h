// Test support of the normalizer's tests (header only).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "al_path.h"
#include "cmdframe.h"
#include "logcnvt_readlog.h"
#include "registry.h"
#include "scoped_machine_root.h"

namespace qv::testing {

// Makes `install` the tool set's install folder with the Shift_JIS code converter stand-in in its
// iconv folder, opens the converter into the context and sets its code type to Shift_JIS.
inline void LoadSjisConverter(const TempDir& install, CMDINFO* info) {
    namespace platform = qv::platform;
    ASSERT_EQ(platform::RegSetValue(platform::RegHive::LocalMachine, AL_HOST_KEY, "XQ FullPathName",
                                    platform::RegValue::Sz(install.path())),
              0);
    std::filesystem::create_directories(install.Path("iconv"));
    std::filesystem::copy_file(std::string(QV_OUTSIDE_LIB_DIR) + "/libb2wricnv.so",
                               install.Path("iconv/libb2wricnv.so"));
    opljcode_open(&info->jcode);
    ASSERT_NE(info->jcode.library, nullptr);
    info->codetype = READLOG_CODE_SJIS;
}

} // namespace qv::testing
