#include "ExamCamera.h"

ExamCamera::ExamCamera(QObject* parent)
    : QObject(parent)
{
}

ExamCamera::~ExamCamera() = default;

std::unique_ptr<ExamCamera> ExamCamera::createDefault()
{
    return nullptr;
}
