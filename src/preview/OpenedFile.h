#pragma once
// A file opened for reading while its path was checked: what is sent is the
// file that was checked, whatever is put at its name afterwards. Closed when
// the last holder lets go.
namespace pelorin {

class OpenedFile {
  public:
    explicit OpenedFile(int fd) : fd_(fd) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int descriptor() const { return fd_; }

  private:
    int fd_;
};

}  // namespace pelorin
