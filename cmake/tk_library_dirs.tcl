# Prints the folders of the Tcl and Tk script libraries, separated by ';'.
set tcl_dir [info library]
set tk_dir [file join [file dirname $tcl_dir] tk[info tclversion]]
if {![file exists [file join $tk_dir tk.tcl]]} {
    puts stderr "tk.tcl not found beside $tcl_dir"
    exit 1
}
puts "$tcl_dir;$tk_dir"
