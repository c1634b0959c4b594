// The record of a time point: the control point's "LAPO" record, then "LTPO":
//   tag, version (24 when the save catalog version is above 22, else 13), the aggregation set mark
//   (and its two absolute dates when set), the condition set mark (and its dates), both all-flags and
//   the use index as 16-bit words (-1 is 65535), the count of closing-date objects and each one's
//   class-name chain and "LCLO" record, both calendar types, the four relative dates; from version 23
//   closing-time values two to five, from 24 value one, the start-time flag and the use-case flag.
// A date is eight signed 16-bit lines in its field order.
//
// The closing-date settings and cached dates are not saved: the Initialize that follows a load
// fetches them.
#include <fstream>
#include <memory>

#include "dump_scope.h"
#include "closeobject_list.h"
#include "objects/timepoint.h"
#include "objects/record_io.h"

namespace {

constexpr std::uint16_t kOlderVersion = 13;           // written up to save catalog version 22
constexpr std::uint16_t kCatalogWithNewestRecord = 22; // above it the newest version is written
constexpr std::uint16_t kCloseTimeVersion = 23;        // closing-time values two to five from here
constexpr std::uint16_t kUseIndexNone = 65535;         // the use index -1 as a word
constexpr char kCloseObjectClass[] = "::CQDELCloseObjectNew";

// The fewest bytes one nested closing-date object takes in a stream: its class-name chain (NUL,
// "::CQDELCloseObjectNew", NUL), the unique-id line, the tag ("LCLO" between NULs), the version
// line, four empty texts and the use-mark line. A count that cannot fit in what is left of the
// stream is damage, refused before anything is made for it.
constexpr std::streamoff kSmallestCloseRecord = 23 + 2 + 6 + 2 + 4 * 2 + 2;

void WriteDate(lumo::RecordWriter& out, const DICDateInfo& date) {
    for (std::uint16_t field :
         {date.form, date.unit, date.year, date.month, date.day, date.further[0], date.further[1], date.further[2]})
        out.Short(static_cast<std::int16_t>(field));
}

void ReadDate(lumo::RecordReader& in, DICDateInfo* date) {
    for (std::uint16_t* field : {&date->form, &date->unit, &date->year, &date->month, &date->day, &date->further[0],
                                 &date->further[1], &date->further[2]})
        *field = static_cast<std::uint16_t>(in.Short());
}

} // namespace

void CQDELTimePointObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELTimePointObjectNew::Serialize2");
    CQDELAdminPointObjectNew::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter out(*stream);
        const std::uint16_t version =
            GetSaveCatalogVersion() > kCatalogWithNewestRecord ? lumo::kTimePointVersion : kOlderVersion;
        out.VersionedPart(lumo::kTagTimePoint, version);
        out.Word(m_iAggPeriodSet != 0 ? 1 : 0);
        if (m_iAggPeriodSet != 0) {
            WriteDate(out, m_DateAggFrom);
            WriteDate(out, m_DateAggTo);
        }
        out.Word(m_iCondPeriodSet != 0 ? 1 : 0);
        if (m_iCondPeriodSet != 0) {
            WriteDate(out, m_DateCondFrom);
            WriteDate(out, m_DateCondTo);
        }
        out.Word(static_cast<std::uint16_t>(m_iAllFlagAgg));
        out.Word(static_cast<std::uint16_t>(m_iAllFlagCond));
        out.Word(static_cast<std::uint16_t>(m_iUseIndex));
        out.Int(m_arrCloseObject.GetSize());
        for (int i = 0; i < m_arrCloseObject.GetSize(); ++i) {
            CQDELCloseObjectNew* object = lumo::CloseObjectAt(m_arrCloseObject, i);
            out.Text(object->GetClassNameA());
            object->Serialize2(stream, 1);
        }
        out.Word(static_cast<std::uint16_t>(m_iCalendertype1));
        out.Word(static_cast<std::uint16_t>(m_iCalendertype2));
        for (const DICDateInfo* date : {&m_SoutaiDateAggFrom, &m_SoutaiDateAggTo, &m_SoutaiDateCondFrom, &m_SoutaiDateCondTo})
            WriteDate(out, *date);
        if (version >= kCloseTimeVersion) {
            for (int i = 1; i < 5; ++i)
                out.Long(m_CloseTime.values[i]);
        }
        if (version >= lumo::kTimePointVersion) {
            out.Long(m_CloseTime.values[0]);
            out.Word(m_bIsStartTimeSpecified ? 1 : 0);
            out.Int(m_iIsUseCase);
        }
    } else {
        lumo::RecordReader in(*stream);
        const std::uint16_t version = in.Part(lumo::kTagTimePoint, lumo::kTimePointVersion);
        m_nLoadedRecordVersion = version;
        m_iAggPeriodSet = in.Word();
        if (m_iAggPeriodSet != 0) {
            ReadDate(in, &m_DateAggFrom);
            ReadDate(in, &m_DateAggTo);
        }
        m_iCondPeriodSet = in.Word();
        if (m_iCondPeriodSet != 0) {
            ReadDate(in, &m_DateCondFrom);
            ReadDate(in, &m_DateCondTo);
        }
        m_iAllFlagAgg = in.Word();
        m_iAllFlagCond = in.Word();
        const std::uint16_t useIndex = in.Word();
        m_iUseIndex = useIndex == kUseIndexNone ? -1 : useIndex;
        const std::int32_t count = in.Int();
        const std::streamoff left = lumo::RemainingBytes(*stream);
        if (count < 0 || (left >= 0 && count > left / kSmallestCloseRecord))
            lumo::ThrowRecordError(lumo::kCodeBadRecord);
        for (std::int32_t i = 0; i < count; ++i) {
            if (in.Text().Find(kCloseObjectClass) < 0) {
                lumo::DeleteCloseObjects(m_arrCloseObject);
                lumo::ThrowRecordError(lumo::kCodeBadRecord);
            }
            auto object = std::make_unique<CQDELCloseObjectNew>();
            object->Serialize2(stream, mode);
            object->SetTimeObject(this);
            m_arrCloseObject.Add(object.release());
        }
        m_iCalendertype1 = in.Word();
        m_iCalendertype2 = in.Word();
        for (DICDateInfo* date : {&m_SoutaiDateAggFrom, &m_SoutaiDateAggTo, &m_SoutaiDateCondFrom, &m_SoutaiDateCondTo})
            ReadDate(in, date);
        if (version >= kCloseTimeVersion) {
            for (int i = 1; i < 5; ++i)
                m_CloseTime.values[i] = in.Long();
        }
        if (version >= lumo::kTimePointVersion) {
            m_CloseTime.values[0] = in.Long();
            m_bIsStartTimeSpecified = in.Word() == 1;
            m_iIsUseCase = in.Int();
        }
    }
}
