// The "qcm/assigned" reply, read as the server client reads it: shape check, then the card list.
#include "FuzzEnvironment.h"
#include "QcmLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzEnvironment::bytes(data, size));
    QcmLists::isAssignedReplyShape(doc);
    const QJsonArray cards = QcmLists::assignedCards(doc.object());
    for (const QJsonValue& card : cards)
        QcmLists::idText(card.toObject().value(QStringLiteral("id")));
    return 0;
}
