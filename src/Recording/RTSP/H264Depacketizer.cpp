/*
 * Rebuilds H.264 access units from RTP payloads and passes them to a callback. handle() sorts
 * payloads by type; aggregated and fragmented ones are unpacked first, and every NAL unit ends up
 * in takeNAL(), which collects picture data and keeps parameter sets apart. A marker or a new
 * timestamp leads to finishAccessUnit(), which emits the unit if a format description exists and a
 * keyframe has been seen. Packets must arrive in stream order, since nothing here reorders them.
 */
#include "Recording/RTSP/H264Depacketizer.h"

#include "Platform/Log.h"

namespace {

const QString kRTSPLogPrefix = QStringLiteral("[Zentu.RTSP]");

int nalType(const QByteArray& nal) {
    // The low five bits of the first byte hold the type: 0x67 gives 7, an SPS. The caller must
    // rule out an empty array.
    return static_cast<unsigned char>(nal[0]) & 0x1F;
}

} // namespace

H264Depacketizer::H264Depacketizer(const QList<QByteArray>& parameterSets) {
    for (const QByteArray& nal : parameterSets) {
        if (nal.isEmpty())
            continue;
        if (nalType(nal) == 7)
            m_sps = nal;
        else if (nalType(nal) == 8)
            m_pps = nal;
    }
    rebuildFormatDescription();
}

void H264Depacketizer::adoptParameterSets(const QList<QByteArray>& parameterSets) {
    bool changed = false;
    for (const QByteArray& nal : parameterSets) {
        if (nal.isEmpty())
            continue;
        QByteArray* current = nalType(nal) == 7 ? &m_sps : nalType(nal) == 8 ? &m_pps : nullptr;
        if (current && *current != nal) {
            *current = nal;
            changed = true;
        }
    }
    // Rebuilt after the whole list is read, so a new SPS is not paired with the old PPS when both
    // change together.
    if (changed)
        rebuildFormatDescription();
}

void H264Depacketizer::handle(const RTPPacket& packet) {
    if (packet.payload.isEmpty()) {
        ++m_droppedPacketCount;
        return;
    }
    // A new timestamp ends the unit in progress even when its marker packet was lost.
    if (m_pendingTimestamp && *m_pendingTimestamp != packet.timestamp)
        finishAccessUnit();
    // Kept after a marker too; the next timestamp then finishes an empty unit, which emits
    // nothing.
    m_pendingTimestamp = packet.timestamp;

    const int type = nalType(packet.payload);
    if (type >= 1 && type <= 23) {
        takeNAL(packet.payload);
    } else if (type == 24) {
        handleAggregation(packet.payload);
    } else if (type == 28) {
        handleFragment(packet.payload);
    } else {
        if (!m_loggedUnsupportedTypes.contains(type)) {
            m_loggedUnsupportedTypes.insert(type);
            Platform::Log::info(kRTSPLogPrefix,
                                QStringLiteral("ignoring unsupported RTP packetization type %1").arg(type));
        }
        ++m_droppedPacketCount;
    }
    if (packet.marker)
        finishAccessUnit();
}

void H264Depacketizer::reset() {
    // The parameter sets, the format description and the counters survive, so units can flow again
    // from the next keyframe without new sets.
    m_pendingNALs.clear();
    m_pendingNALCount = 0;
    m_pendingIsKeyframe = false;
    m_pendingOverflowed = false;
    m_pendingTimestamp.reset();
    m_fragment.reset();
    m_hasStarted = false;
}

void H264Depacketizer::takeNAL(const QByteArray& nal) {
    if (nal.isEmpty())
        return;
    switch (nalType(nal)) {
    case 7:
        // Parameter sets travel in the format description, not in the unit's data. Repeats are
        // common in a stream, and comparing first avoids parsing them again.
        if (nal != m_sps) {
            m_sps = nal;
            rebuildFormatDescription();
        }
        return;
    case 8:
        if (nal != m_pps) {
            m_pps = nal;
            rebuildFormatDescription();
        }
        return;
    case 9:
        return;
    case 5:
        m_pendingIsKeyframe = true;
        break;
    default:
        break;
    }
    // Once over the limit, the rest of the unit is skipped as well; otherwise its tail would be
    // collected and emitted as a picture.
    if (m_pendingOverflowed)
        return;
    if (m_pendingNALs.size() + 4 + nal.size() > kMaximumAccessUnitBytes ||
        m_pendingNALCount + 1 > kMaximumNALUnitsPerAccessUnit) {
        // Dropped whole: a partial picture would only decode into garbage.
        m_pendingOverflowed = true;
        m_pendingNALs.clear();
        m_pendingNALCount = 0;
        return;
    }
    const auto size = static_cast<std::uint32_t>(nal.size());
    // Big-endian length: a NAL unit of 300 bytes gets the prefix 00 00 01 2C.
    const char prefix[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    m_pendingNALs.append(prefix, 4);
    m_pendingNALs.append(nal);
    ++m_pendingNALCount;
}

void H264Depacketizer::handleAggregation(const QByteArray& payload) {
    const auto* b = reinterpret_cast<const unsigned char*>(payload.constData());
    qsizetype cursor = 1;
    while (payload.size() - cursor >= 2) {
        const qsizetype size = b[cursor] << 8 | b[cursor + 1];
        cursor += 2;
        // A zero size or one reaching past the payload ends the packet. NAL units already taken
        // from it stay in the pending unit.
        if (size == 0 || cursor + size > payload.size()) {
            ++m_droppedPacketCount;
            return;
        }
        takeNAL(payload.mid(cursor, size));
        cursor += size;
    }
}

void H264Depacketizer::handleFragment(const QByteArray& payload) {
    if (payload.size() < 2) {
        ++m_droppedPacketCount;
        return;
    }
    const auto indicator = static_cast<unsigned char>(payload[0]);
    const auto header = static_cast<unsigned char>(payload[1]);
    const QByteArray body = payload.mid(2);
    if (header & 0x80) {
        // The start fragment rebuilds the NAL header from the indicator's top three bits and the
        // header's type: 0x7C and 0x85 give 0x65, a keyframe slice. An unfinished fragment is
        // replaced.
        m_fragment = QByteArray(1, static_cast<char>((indicator & 0xE0) | (header & 0x1F))) + body;
    } else if (!m_fragment) {
        ++m_droppedPacketCount;
        return;
    } else {
        m_fragment->append(body);
    }
    if (m_fragment->size() > kMaximumAccessUnitBytes) {
        // A fragment that never ends (its end packet lost, or a hostile sender) is let go.
        m_fragment.reset();
        ++m_droppedPacketCount;
        return;
    }
    if (header & 0x40) {
        const QByteArray nal = *m_fragment;
        m_fragment.reset();
        takeNAL(nal);
    }
}

void H264Depacketizer::finishAccessUnit() {
    if (m_pendingOverflowed)
        ++m_droppedAccessUnitCount;
    if (!m_pendingNALs.isEmpty() && m_formatDescription && m_pendingTimestamp) {
        bool handOn = true;
        // Until a keyframe opens the gate, other units are discarded without being counted, as
        // they refer to pictures the decoder does not have.
        if (!m_hasStarted) {
            if (m_pendingIsKeyframe) {
                m_hasStarted = true;
                Platform::Log::info(kRTSPLogPrefix, QStringLiteral("first keyframe — decoding starts"));
            } else {
                handOn = false;
            }
        }
        if (handOn) {
            ++m_emittedAccessUnits;
            if (onAccessUnit)
                onAccessUnit(AccessUnit{m_pendingNALs, m_pendingIsKeyframe, *m_pendingTimestamp,
                                        *m_formatDescription});
        }
    }
    m_pendingNALs.clear();
    m_pendingNALCount = 0;
    m_pendingIsKeyframe = false;
    m_pendingOverflowed = false;
}

void H264Depacketizer::rebuildFormatDescription() {
    if (m_sps.isEmpty() || m_pps.isEmpty())
        return;
    const std::optional<H264FormatDescription> made = H264FormatDescription::make(m_sps, m_pps);
    // The last description that could be built stays in force.
    if (!made) {
        Platform::Log::info(kRTSPLogPrefix,
                            QStringLiteral("could not build a format description from the parameter sets"));
        return;
    }
    if (m_formatDescription && *m_formatDescription == *made)
        return;
    Platform::Log::info(kRTSPLogPrefix,
                        QStringLiteral("video format %1x%2").arg(made->width).arg(made->height));
    m_formatDescription = made;
}
