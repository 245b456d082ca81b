// A pseudo-terminal whose slave side is reachable through a symbolic link, as a serial port would be.
#pragma once

#include <memory>
#include <string>

class PtyLink {
public:
    // Opens the master, keeps a slave descriptor of its own and links the slave's name at linkPath.
    // An existing symbolic link there is replaced; anything else there is refused. On failure
    // returns null and says why in error.
    static std::unique_ptr<PtyLink> Create(const std::string& linkPath, std::string& error);

    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    int MasterFd() const { return master_; }
    const std::string& SlaveName() const { return slaveName_; }

    // Bytes sent to the PC that it has not read yet.
    int UnreadByPc() const;

    // Opens the slave anew after it was hung up under us, so the master stops reporting a hang-up.
    bool ReopenSlave();
    // Lets the port be opened again by anyone, whatever exclusive mode the PC program set.
    void ReleaseExclusive() const;

    // Closes both sides (the PC's open port sees the device vanish) and removes the link.
    void Close();

private:
    PtyLink() = default;
    bool OpenSlave(std::string& error);
    void RemoveLink();

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string linkPath_;
    bool linked_ = false;
};
