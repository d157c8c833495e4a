#include "app/FileRevealer.h"

namespace portsmith {

namespace {

class NoFileRevealer final : public FileRevealer {
public:
    void revealFile(const QString&) override { }
};

} // namespace

std::shared_ptr<FileRevealer> noFileRevealer()
{
    return std::make_shared<NoFileRevealer>();
}

} // namespace portsmith
