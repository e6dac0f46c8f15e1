#include "Tagging/TagListReadControl.h"

void TagListReadControl::advance(qint64 done, qint64 total) {
    if (isCancelled()) {
        throw cancelledError();
    }
    if (!onProgress || total <= 0) {
        return;
    }
    const int percent = int(std::clamp(done, qint64(0), total) * 100 / total);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        onProgress(percent / 100.0);
    }
}

ZentuError TagListReadControl::cancelledError() {
    return ZentuError(QStringLiteral("ForeignTagImporter"), 2, QStringLiteral("The import was cancelled."));
}

bool TagListReadControl::isCancellation(const ZentuError& error) {
    return error.domain() == QLatin1String("ForeignTagImporter") && error.code() == 2;
}
