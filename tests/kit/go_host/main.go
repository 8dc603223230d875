// A host of the C interface written in Go with its syscall package only (no
// cgo, no C toolchain): it runs the C example's flow with both callbacks and
// a context, reads every rule list back, starts monitoring, starts a
// black-listed program and a window with a suspected title, and waits for the
// events they bring.
//
//	orva_go_host.exe <black-listed program> <window program>
//
// Both programs are the tests' window fixture (copies of it); the first must
// be reported through the block event with its process id, the second
// through the suspect event with code 0 and the rule. Prints one line per
// step and "DONE" at the end; exit code 0 when everything held, 1 if not.
package main

import (
	"fmt"
	"os"
	"os/exec"
	"sync"
	"syscall"
	"time"
	"unsafe"
)

const (
	orvaOK             = 0
	orvaBlockBlackList = 0
	rule               = "Special Offer"
)

var (
	library = syscall.NewLazyDLL("OrvaAdBlock.dll")

	printMutex sync.Mutex
	failed     bool

	// Its address is the callbacks' context; a global never moves.
	contextToken int32
	badContext   = make(chan uintptr, 16)
	blocks       = make(chan uint32, 16)
	suspects     = make(chan string, 16)
)

func say(format string, args ...interface{}) {
	printMutex.Lock()
	defer printMutex.Unlock()
	fmt.Printf(format+"\n", args...)
}

func check(ok bool, format string, args ...interface{}) {
	if !ok {
		failed = true
		say("FAILED "+format, args...)
	}
}

// call runs an export and gives its int result.
func call(name string, args ...uintptr) int32 {
	result, _, _ := library.NewProc(name).Call(args...)
	return int32(result)
}

func text(s string) uintptr {
	bytes, err := syscall.BytePtrFromString(s)
	if err != nil {
		panic(err)
	}
	return uintptr(unsafe.Pointer(bytes))
}

// cText reads a NUL-terminated text of the library, valid during the call.
func cText(p uintptr) string {
	if p == 0 {
		return "(null)"
	}
	var bytes []byte
	for at := p; ; at++ {
		b := *(*byte)(unsafe.Pointer(at))
		if b == 0 {
			return string(bytes)
		}
		bytes = append(bytes, b)
	}
}

// list asks a list getter for its size, then for its bytes, and splits them
// by the size: the entries fill the first size-1 bytes, each ending in NUL.
func list(getter string) []string {
	size := call(getter, 0, 0)
	check(size >= 1, "%s needs %d bytes", getter, size)
	if size < 1 {
		return nil
	}
	buffer := make([]byte, size)
	got := call(getter, uintptr(unsafe.Pointer(&buffer[0])), uintptr(size))
	check(got == size, "%s gave %d for a buffer of %d", getter, got, size)
	check(buffer[size-1] == 0, "%s: the list ends in NUL", getter)
	entries := []string{}
	start := 0
	for i := 0; i < int(size)-1; i++ {
		if buffer[i] == 0 {
			entries = append(entries, string(buffer[start:i]))
			start = i + 1
		}
	}
	return entries
}

func onBlock(context, pid, name, path uintptr) uintptr {
	if context != uintptr(unsafe.Pointer(&contextToken)) {
		badContext <- context
	}
	say("EVENT block %d %s %s", uint32(pid), cText(name), cText(path))
	blocks <- uint32(pid)
	return 0
}

func onSuspect(context, window, code, textArg uintptr) uintptr {
	if context != uintptr(unsafe.Pointer(&contextToken)) {
		badContext <- context
	}
	say("EVENT suspect %d %s", int32(code), cText(textArg))
	if int32(code) == 0 {
		suspects <- cText(textArg)
	}
	return 0
}

func start(program string, window string) *exec.Cmd {
	cmd := exec.Command(program, window)
	check(cmd.Start() == nil, "start %s", program)
	return cmd
}

func main() {
	if len(os.Args) != 3 {
		say("usage: orva_go_host <black-listed program> <window program>")
		os.Exit(2)
	}
	blackListed, windowProgram := os.Args[1], os.Args[2]
	if err := library.Load(); err != nil {
		say("FAILED load: %v", err)
		os.Exit(1)
	}
	context := uintptr(unsafe.Pointer(&contextToken))

	check(call("OrvaInit") == orvaOK, "OrvaInit")
	check(call("OrvaRegBlockEvent", syscall.NewCallback(onBlock), context) == orvaOK, "OrvaRegBlockEvent")
	check(call("OrvaRegSuspectEvent", syscall.NewCallback(onSuspect), context) == orvaOK, "OrvaRegSuspectEvent")
	check(call("OrvaInsertClientAdData", text(blackListed), 0) == orvaOK, "OrvaInsertClientAdData")
	rules := []uintptr{text(rule)}
	check(call("OrvaSetSuspectedRules", uintptr(unsafe.Pointer(&rules[0])), 1, 0) == orvaOK, "OrvaSetSuspectedRules")
	check(call("OrvaInsertAdWhiteData", text("Notepad.EXE"), 0) == orvaOK, "OrvaInsertAdWhiteData")
	check(call("OrvaInsertAdData", 0, text("Ads"), text("Popup.exe"), 0) == orvaOK, "OrvaInsertAdData")
	check(call("OrvaSetBlockType", orvaBlockBlackList) == orvaOK, "OrvaSetBlockType") // saves the rules

	for _, getter := range []string{"OrvaGetClientBlackList", "OrvaGetSuspectedRules", "OrvaGetAdWhiteList",
		"OrvaGetAdData"} {
		for _, entry := range list(getter) {
			say("%s: %s", getter, entry)
		}
	}
	var blockType int32 = 99
	check(call("OrvaGetBlockType", uintptr(unsafe.Pointer(&blockType))) == orvaOK, "OrvaGetBlockType")
	say("block type %d", blockType)

	check(call("OrvaStart") == orvaOK, "OrvaStart")
	offer := start(windowProgram, "window:offer,title="+rule+" - today only")
	toolbar := start(blackListed, "window:bar,title=Toolbar")
	blocked, suspected := false, false
	deadline := time.After(60 * time.Second)
	for !(blocked && suspected) {
		select {
		case pid := <-blocks:
			if toolbar.Process != nil && pid == uint32(toolbar.Process.Pid) {
				blocked = true
			}
		case got := <-suspects:
			if got == rule {
				suspected = true
			}
		case <-deadline:
			check(false, "events: block %v, suspect %v within 60 s", blocked, suspected)
			blocked, suspected = true, true
		}
	}
	say("events seen")
	check(call("OrvaStop", 10000) == orvaOK, "OrvaStop")
	select {
	case context := <-badContext:
		check(false, "a callback got the context %#x", context)
	default:
	}
	for _, cmd := range []*exec.Cmd{offer, toolbar} {
		if cmd.Process != nil {
			cmd.Process.Kill()
			cmd.Wait()
		}
	}
	say("DONE")
	if failed {
		os.Exit(1)
	}
}
