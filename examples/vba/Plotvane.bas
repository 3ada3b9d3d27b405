Attribute VB_Name = "Plotvane"
' SPDX-License-Identifier: MIT
' ChartToBmp for VBA and VB6: the three records as Type blocks and the one export of
' Plotvane.dll. Import this module (File > Import File...) and keep Plotvane.dll beside
' the document or on the PATH.
'   32-bit Office and VB6: the 32-bit DLL (win32 zip), whose export is __stdcall, the
'   convention of every Declare. 64-bit Office (VBA7 with Win64): the 64-bit DLL (win64
'   zip), declared PtrSafe; its records are the same Types, whose String fields are
'   then 8-byte pointers, laid out as the header's 64-bit records.
' A String field of a Type passed to a Declare reaches the DLL as a pointer to an ANSI
' copy of the text (NUL-terminated); an unsigned 32-bit field is a Long of the same
' bits. The data and colours go as their arrays' first elements, ByRef.
Option Explicit

Public Const PLOTVANE_OK As Long = 0
Public Const PLOTVANE_E_ARGUMENT As Long = 1
Public Const PLOTVANE_E_IMAGE_SIZE As Long = 2
Public Const PLOTVANE_E_NO_MEMORY As Long = 3
Public Const PLOTVANE_E_CREATE_FILE As Long = 4
Public Const PLOTVANE_E_WRITE_FILE As Long = 5
Public Const PLOTVANE_E_SCREEN_DEPTH As Long = 6

Public Const PLOTVANE_TYPE_OVERLAP As Long = 0
Public Const PLOTVANE_TYPE_SIDE_BY_SIDE As Long = 1
Public Const PLOTVANE_TYPE_STACKED As Long = 2

Public Const PLOTVANE_MARKER_NONE As Long = 0
Public Const PLOTVANE_MARKER_TRIANGLE As Long = 1
Public Const PLOTVANE_MARKER_SQUARE As Long = 2
Public Const PLOTVANE_MARKER_CIRCLE As Long = 4
Public Const PLOTVANE_MARKER_DIAMOND As Long = 8

' The largest finite double: a category without a value in a series.
Public Const PLOTVANE_MISSING_VALUE As Double = 1.79769313486231E+308

Public Type OutputArgs
    path As String      ' output file name
    width As Long       ' raised to 200 when <= 200
    height As Long      ' raised to 100 when <= 100
End Type

Public Type GridSize
    rows As Long
    cols As Long
End Type

Public Type ChartArgs
    chartType As Long   ' the header's type (Type is a VBA keyword): PLOTVANE_TYPE_*
    title As String
    labelStep As Long
    gridCount As Long
    xTitle As String
    yTitle As String
    labelBase As Long
    yStep As Long       ' unsigned 32 bits in the header
    marker As Long      ' PLOTVANE_MARKER_*
End Type

#If VBA7 Then
Public Declare PtrSafe Function ChartToBmp Lib "Plotvane.dll" (ByRef data As Double, _
    ByRef colors As Long, ByRef file As OutputArgs, ByRef grid As GridSize, _
    ByRef chart As ChartArgs) As Long
#Else
Public Declare Function ChartToBmp Lib "Plotvane.dll" (ByRef data As Double, _
    ByRef colors As Long, ByRef file As OutputArgs, ByRef grid As GridSize, _
    ByRef chart As ChartArgs) As Long
#End If

' The C example's chart: three months of sales and costs side by side, 320 x 240.
Public Function DrawSales(ByVal path As String) As Long
    Dim data(6) As Double
    data(0) = 12: data(1) = 9.5
    data(2) = 15: data(3) = 11
    data(4) = 9: data(5) = 10.5
    data(6) = PLOTVANE_MISSING_VALUE
    Dim colors(2) As Long
    colors(0) = &HFFFFFF: colors(1) = &HB07848: colors(2) = &H30A0F0
    Dim file As OutputArgs
    file.path = path: file.width = 320: file.height = 240
    Dim grid As GridSize
    grid.rows = 3: grid.cols = 2
    Dim chart As ChartArgs
    chart.chartType = PLOTVANE_TYPE_SIDE_BY_SIDE
    chart.title = "Sales and costs"
    chart.labelStep = 1
    chart.gridCount = 4
    chart.xTitle = "Month"
    chart.yTitle = "k$"
    chart.labelBase = 1
    chart.yStep = 5
    chart.marker = PLOTVANE_MARKER_NONE
    DrawSales = ChartToBmp(data(0), colors(0), file, grid, chart)
End Function
