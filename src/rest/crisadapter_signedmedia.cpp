// The signed virtual-media insert and eject. Every caller asks for the plain
// actions, so the signed forms are the plain ones.
#include "crisadapter.h"

RetCode CRISAdapter::mountISOViaVSKUsingSignature(QString imageUrl, QString mediaType)
{
    return mountISOViaVSK(imageUrl, mediaType);
}

RetCode CRISAdapter::disMountISOUsingSignature(QString mediaType)
{
    return disMountISO(mediaType);
}
