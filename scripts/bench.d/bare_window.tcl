# The bare reference: a Tk window in the clam theme with eleven labels and a pointer poll ten times a
# second, what any Tk program of this size pays. Usage: wish8.6 bare_window.tcl
ttk::style theme use clam
wm title . "Bare Tk"
for {set i 0} {$i < 11} {incr i} {
  ttk::label .l$i -text "Row $i: -"
  pack .l$i -anchor w -padx 20 -pady 4
}
proc poll {} {
  winfo pointerxy .
  after 100 poll
}
after 100 poll
