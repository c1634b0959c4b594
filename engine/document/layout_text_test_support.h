// What the tests of the layout's texts and blocks share: a session that is made but never opened (its
// client handle reads the message catalogue), a catalogue of the words the footing shows written into
// the case's working folder, control points with display columns built by the test, and the bytes a
// block writes or the result of reading bytes back.
//
//   class MyTest : public lum_document::testing::LayoutTextTest {};
//   TEST_F(MyTest, X) {
//       Cell cell = MakeCell("Region", {"East", "West"});   // the caller hands cell.point over
//       std::string bytes = Written(list);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_writer.h"
#include "comm_test_support.h"
#include "lumvw.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "objects/timepoint.h"
#include "scoped_machine_root.h"
#include "session/exception.h"
#include "session/session.h"

namespace lum_document::testing {

// The catalogue's words.
inline constexpr char kToday[] = "today";
inline constexpr char kThisMonth[] = "this month";
inline constexpr char kDays[] = " days";
inline constexpr char kMonths[] = " months";
inline constexpr char kEarlier[] = " ago";
inline constexpr char kLater[] = " ahead";
inline constexpr char kTomorrow[] = "tomorrow";
inline constexpr char kYesterday[] = "yesterday";
inline constexpr char kLastMonth[] = "last month";
inline constexpr char kNextMonth[] = "next month";
inline constexpr char kConditions[] = "Conditions";
inline constexpr char kHaving[] = "After aggregation";
inline constexpr char kOrConditions[] = "Any of";
inline constexpr char kAllTrue[] = "all but the chosen";
inline constexpr char kAllFalse[] = "none of the chosen";

inline constexpr unsigned short kPlainType = 1;
inline constexpr unsigned short kCodeNameType = 3;
inline constexpr unsigned short kTimePointType = 6;
inline constexpr unsigned short kTimeTemplateType = 11;

// A control point whose condition categories and condition true/false mode a test sets.
class ProbePoint : public CQDELAdminPointObjectNew {
public:
    using CQDELAdminPointObjectNew::CQDELAdminPointObjectNew;
    void SetCondMode(int mode) { m_iCond_TrueFalse = mode; }
    // One category per flag, all shown; a flag other than 0 puts the category into the condition.
    void SetConditionFlags(const std::vector<int>& flags) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            m_arrCateID.Add(static_cast<unsigned long>(i + 1));
            m_arrCateKind.Add(1);
            m_arrCatePos.Add(static_cast<unsigned long>(i));
            m_arrCondPos.Add(static_cast<unsigned short>(flags[i]));
        }
    }
};

// A control point and one of its display columns; the point owns the column.
struct Cell {
    ProbePoint* point;
    CQDELDisprayColObjectNew* column;
};

inline DICDateInfo Day(int year, int month, int day) {
    return DICDateInfo{1,
                       7,
                       static_cast<std::uint16_t>(year),
                       static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),
                       {0, 0, 0}};
}
inline DICDateInfo Month(int year, int month) {
    return DICDateInfo{1, 4, static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), 0, {0, 0, 0}};
}
inline DICDateInfo DaysFromNow(int days) {
    return DICDateInfo{2, 7, 0, 0, static_cast<std::uint16_t>(days), {0, 0, 0}};
}
inline DICDateInfo MonthsFromNow(int months) {
    return DICDateInfo{2, 4, 0, static_cast<std::uint16_t>(months), 0, {0, 0, 0}};
}

// A control point of `type` with one display column of `columnType` carrying `labels`.
inline Cell MakeCell(const std::string& heading, const std::vector<std::string>& labels = {},
                     unsigned short type = kPlainType, unsigned short columnType = 1,
                     CZovEdizSession* session = nullptr) {
    static std::uint32_t nextId = 100;
    const std::uint32_t id = nextId++;
    auto* point = new ProbePoint(session);
    point->SetData(id, LUMCString(heading), 0, type, type);
    point->SetViewPointId(id);
    auto* column = new CQDELDisprayColObjectNew();
    column->SetData(id, LUMCString(heading), columnType, point);
    CQDELDisprayColObjectNew::TextList texts;
    for (const std::string& label : labels)
        texts.Add(LUMCString(label));
    column->SetLabel(texts);
    point->AddDispray(column);
    return {point, column};
}

// A time control point (or a time template's type) with a condition period of `kind`.
struct TimeCell {
    CQDELTimePointObjectNew* point;
    CQDELDisprayColObjectNew* column;
};
inline TimeCell MakeTimeCell(const std::string& heading, int kind, DICDateInfo from, DICDateInfo to,
                             DICDateInfo relativeFrom = DaysFromNow(0), DICDateInfo relativeTo = DaysFromNow(0),
                             unsigned short type = kTimePointType) {
    auto* point = new CQDELTimePointObjectNew();
    point->SetData(40, LUMCString(heading), 0, type, type);
    point->SetDateCond(from, to);
    point->SetSoutaiDateCond(relativeFrom, relativeTo);
    point->SetAllFlagCond(kind);
    auto* column = new CQDELDisprayColObjectNew();
    column->SetData(40, LUMCString(heading), 2, point);
    point->AddDispray(column);
    return {point, column};
}

class LayoutTextTest : public ::testing::Test {
protected:
    // Both catalogues: the language of the session's client decides which one is read.
    LayoutTextTest() : folder_(dir_.path()) {
        const std::vector<lumc::testing::CatalogueMessage> messages{
            {8, 'I', kToday},         {9, 'I', kThisMonth},  {10, 'I', kDays},       {11, 'I', kMonths},
            {12, 'I', kEarlier},      {13, 'I', kLater},     {14, 'I', kTomorrow},   {15, 'I', kYesterday},
            {16, 'I', kLastMonth},    {17, 'I', kNextMonth}, {23, 'I', kConditions}, {24, 'I', kHaving},
            {25, 'I', kOrConditions}, {105, 'I', kAllTrue},  {106, 'I', kAllFalse}};
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg"), messages));
        EXPECT_TRUE(lumc::testing::WriteCatalogue(dir_.Path("LUM45.msg.english"), messages));
    }

    // The bytes `block` writes (mode 1) from the start of an empty file.
    template <class Block> std::string Written(Block& block) {
        const std::string path = dir_.Path("written.blk");
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
            block.Serialize2(&file, 1);
        }
        return qv::testing::ReadFile(path);
    }
    // Reads `bytes` into `block` (mode 0); the code of the exception raised, -1 for none.
    template <class Block> int ReadBack(Block& block, const std::string& bytes) {
        const std::string path = dir_.Path("read.blk");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        try {
            block.Serialize2(&file, 0);
        } catch (const CZovEdizException& e) {
            return e.GetReturnCode();
        }
        return -1;
    }
    // The code of the exception a write raises, -1 for none, and what reached the file.
    template <class Block> int WriteCode(Block& block, std::string* bytes) {
        const std::string path = dir_.Path("refused.blk");
        int code = -1;
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
            try {
                block.Serialize2(&file, 1);
            } catch (const CZovEdizException& e) {
                code = e.GetReturnCode();
            }
        }
        *bytes = qv::testing::ReadFile(path);
        return code;
    }

    qv::testing::ScopedMachineRoot root_;
    qv::testing::TempDir dir_;
    lumc::testing::ScopedWorkingFolder folder_;
    CZovEdizSession session_;
};

} // namespace lum_document::testing
